#!/usr/bin/env bash
# The development copy of the udev rule and the package's maintainer
# scripts, on a scratch root: the copy never sits beside an installed
# package's rule, and after a purge no rule of the project is left.
# usage: check-udev-rule.sh SOURCE_DIR RULE_FILE
set -uo pipefail
src=$1
rule=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export MORVEX_UDEV_ROOT=$root DPKG_ROOT=$root
dev=$root/run/udev/rules.d/60-morvex-box-dev.rules
etc=$root/etc/udev/rules.d/60-morvex-box.rules
packaged=$root/usr/lib/udev/rules.d/60-morvex-box.rules
fail=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  "$@" || { echo "FAIL: $what"; fail=1; }
}
fresh() { rm -rf "${root:?}"/*; }
# What earlier versions of scripts/setup left in /etc: the generated rule.
old_copy() { install -D -m 0644 "$rule" "$etc"; }
hand_made() { mkdir -p "$(dirname "$etc")"; echo 'SUBSYSTEM=="hidraw", MODE="0666"' > "$etc"; }
package() { install -D -m 0644 "$rule" "$packaged"; }
rules_left() { (cd "$root" && find etc run -name '60-morvex-box*' 2>/dev/null | sort | tr '\n' ' '); }

# Without the package: the copy goes to /run, the old one in /etc goes.
fresh; old_copy
out=$("$src/scripts/dev-udev-rule" install "$rule")
check "development copy written ($out)" cmp -s "$rule" "$dev"
check "old generated copy in /etc removed" test ! -e "$etc"
out=$("$src/scripts/dev-udev-rule" install "$rule")
check "second run says up to date ($out)" grep -q "up to date" <<<"$out"
check "current without root after install" "$src/scripts/dev-udev-rule" current "$rule"
fresh; old_copy
"$src/scripts/dev-udev-rule" current "$rule"
check "an old copy in /etc is work to do" test $? -ne 0
fresh; package; install -D -m 0644 "$rule" "$dev"
"$src/scripts/dev-udev-rule" current "$rule"
check "a copy beside the package is work to do" test $? -ne 0
fresh; package
check "the package's rule alone is current" "$src/scripts/dev-udev-rule" current "$rule"

# A rule in /etc that someone wrote by hand stays, with a note.
fresh; hand_made
out=$("$src/scripts/dev-udev-rule" install "$rule")
check "hand-made rule kept" grep -q 'MODE="0666"' "$etc"
check "hand-made rule named ($out)" grep -q "not one this project wrote" <<<"$out"

# With the package's rule: no copy, and an earlier one goes.
fresh; package; install -D -m 0644 "$rule" "$dev"; old_copy
out=$("$src/scripts/dev-udev-rule" install "$rule")
check "no development copy beside the package ($out)" test -z "$(rules_left)"

# Installing the package takes over from the development copies.
fresh; package; install -D -m 0644 "$rule" "$dev"; old_copy
sh "$src/packaging/postinst" configure
check "postinst leaves no copy: $(rules_left)" test -z "$(rules_left)"

# Removing the package keeps what it does not own; a purge leaves nothing.
fresh; install -D -m 0644 "$rule" "$dev"; old_copy
sh "$src/packaging/postrm" remove
check "remove keeps the copies" test -e "$dev" -a -e "$etc"
sh "$src/packaging/postrm" purge
check "purge leaves no rule of the project: $(rules_left)" test -z "$(rules_left)"
fresh; hand_made
sh "$src/packaging/postrm" purge
check "purge keeps a hand-made rule" test -e "$etc"

# scripts/dev-udev-rule remove, and a missing rule file.
fresh; install -D -m 0644 "$rule" "$dev"; old_copy
"$src/scripts/dev-udev-rule" remove >/dev/null
check "remove leaves nothing: $(rules_left)" test -z "$(rules_left)"
"$src/scripts/dev-udev-rule" install "$root/none.rules" 2>/dev/null
check "a missing rule file is refused" test $? -eq 3 -a ! -e "$dev"

[ $fail -eq 0 ] && echo "udev rule: every check passed"
exit $fail
