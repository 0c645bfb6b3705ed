#!/usr/bin/env bash
# What the USB guest sees of a checkout that lives under /tmp, in a folder
# whose name has a blank and a comma: scripts/usb-guest plan names the
# folders, and the guest's mounts (scripts/usb-guest-mounts, run here in a
# mount namespace of its own over a view of this machine's root) give it a
# fresh /tmp that still shows them. The script the guest runs gets its
# arguments as they were. No guest is booted.
# usage: check-guest-paths.sh SOURCE_DIR
# Skipped (exit 77) where no mount namespace can be had.
set -uo pipefail
src=$1
if unshare -m --propagation private true 2>/dev/null; then
  ns=(unshare -m --propagation private)
elif unshare -rm --propagation private true 2>/dev/null; then
  ns=(unshare -rm --propagation private)
else
  echo "skipped: no mount namespace can be had here"
  exit 77
fi
tmp=$(mktemp -d /tmp/usb-guest-paths.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
checkout="$tmp/a checkout, here"
mkdir -p "$checkout/scripts" "$checkout/tests/usb" "$checkout/build/tests"
cp "$src/scripts/usb-guest" "$src/scripts/usb-guest-mounts" "$checkout/scripts/"
echo built > "$checkout/build/tests/usb_window"
# A stand-in for the cases: prints its arguments, one a line.
printf '#!/bin/bash\nprintf "%%s\\n" "$@"\n' > "$checkout/tests/usb/cases"
chmod +x "$checkout/tests/usb/cases"
results="$checkout/build/usb results"
fail=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  "$@" || { echo "FAIL: $what"; fail=1; }
}

"$checkout/scripts/usb-guest" plan "$results" "$checkout/tests/usb/cases" "$checkout/build" "$results" kind1
check "plan succeeds" test $? -eq 0
check "the results folder first" test "$(head -1 "$results/guest-paths")" = "$results"
check "the checkout and the build folder named" \
  grep -qxF "$checkout/build" "$results/guest-paths"
check "the checkout named" grep -qxF "$checkout" "$results/guest-paths"
out=$(bash "$results/guest-script")
check "the script gets its arguments as they were: $out" \
  test "$out" = "$(printf '%s\n' "$checkout/build" "$results" kind1)"

# The guest's mounts over a view of this machine's root.
sed 1d "$results/guest-paths" > "$tmp/paths"
echo "the machine's own" > "$tmp/elsewhere"
"${ns[@]}" bash -c '
  tmp=$1 src=$2 checkout=$3
  host=$tmp/host
  mkdir -p "$host" "$tmp/keep"
  mount --rbind / "$host" || exit 1
  . "$src/scripts/usb-guest-mounts"
  guest_mounts "$host" "$tmp/keep" "$tmp/paths" || exit 1
  test -f "$host$checkout/build/tests/usb_window" || echo "FAIL: the build folder is hidden"
  test -x "$host$checkout/tests/usb/cases" || echo "FAIL: the script is hidden"
  test ! -e "$host$tmp/elsewhere" || echo "FAIL: the rest of /tmp shows"
  touch "$host/tmp/guest-file" 2>/dev/null || echo "FAIL: /tmp is not writable"
  mkdir -p "$host/run/udev" 2>/dev/null || echo "FAIL: /run is not writable"
' check "$tmp" "$src" "$checkout" > "$tmp/ns.out" 2>&1
rc=$?
cat "$tmp/ns.out"
check "the mounts ran (exit $rc)" test $rc -eq 0
check "every folder as wanted" test ! -s "$tmp/ns.out"
check "the machine's /tmp untouched" test ! -e /tmp/guest-file

# A path with a line break cannot pass as one line.
"$checkout/scripts/usb-guest" plan "$results" "$checkout/tests/usb/cases" $'two\nlines' 2>/dev/null
check "a line break is refused" test $? -eq 2

[ $fail -eq 0 ] && echo "usb guest paths: every check passed"
exit $fail
