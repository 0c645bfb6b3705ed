#!/usr/bin/env bash
# Installs the build into a scratch root and checks what lands where.
# usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
fail=0
for f in usr/bin/morvex-control usr/bin/morvex-cli usr/bin/morvex-boxsim \
         usr/share/applications/morvex-control.desktop \
         usr/share/icons/hicolor/scalable/apps/morvex-control.svg \
         usr/share/bash-completion/completions/morvex-cli \
         usr/share/doc/morvex-control-tool/copyright usr/share/doc/morvex-control-tool/changelog.gz; do
  [ -e "$root/$f" ] || { echo "missing: /$f"; fail=1; }
done
# A manual page per program, compressed, that man can format without complaint.
for p in morvex-control morvex-cli morvex-boxsim; do
  page=$root/usr/share/man/man1/$p.1.gz
  if [ ! -e "$page" ]; then
    echo "missing: /usr/share/man/man1/$p.1.gz"; fail=1; continue
  fi
  text=$(gzip -dc "$page")
  grep -q "^\.TH ${p^^} 1 " <<<"$text" || { echo "$p.1: no title line"; fail=1; }
  grep -qF -- "$p \\- " <<<"$text" || { echo "$p.1: no NAME line"; fail=1; }
  if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "$p.1: groff says: $warnings"; fail=1; }
  fi
done
for section in '^\.SS firmware$' '^\.SS get$' '^\.SH EXIT STATUS$' 'diff: the files differ'; do
  gzip -dc "$root/usr/share/man/man1/morvex-cli.1.gz" | grep -q -- "$section" ||
    { echo "morvex-cli.1: missing $section"; fail=1; }
done
# The udev rule only where the system's packages keep theirs.
rules=$(cd "$root" && find . -name 60-morvex-box.rules)
[ "$rules" = ./usr/lib/udev/rules.d/60-morvex-box.rules ] ||
  { echo "udev rule installed as: ${rules:-nothing} (wanted /usr/lib/udev/rules.d only)"; exit 1; }
rule=$root/usr/lib/udev/rules.d/60-morvex-box.rules
# One line per product ID of the table, each giving the seat's user access.
for pid in f002 f003 fe02 fe01; do
  grep -q "ATTRS{idVendor}==\"0416\", ATTRS{idProduct}==\"$pid\", MODE=\"0660\", TAG+=\"uaccess\"" "$rule" ||
    { echo "udev rule lacks product $pid"; fail=1; }
done
[ "$(grep -c '^SUBSYSTEM' "$rule")" -eq 4 ] || { echo "udev rule has other lines"; fail=1; }
grep -q '^Exec=morvex-control$' "$root/usr/share/applications/morvex-control.desktop" || { echo "desktop entry Exec"; fail=1; }
grep -q '^complete -F _morvex_cli morvex-cli$' "$root/usr/share/bash-completion/completions/morvex-cli" ||
  { echo "completion does not register itself"; fail=1; }
[ $fail -eq 0 ] && echo "install: 1 passed, 0 failed"
exit $fail
