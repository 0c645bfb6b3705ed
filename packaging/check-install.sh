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
         usr/share/icons/hicolor/scalable/apps/morvex-control.svg; do
  [ -e "$root/$f" ] || { echo "missing: /$f"; fail=1; }
done
rule=$(find "$root" -name 60-morvex-box.rules | head -n 1)
[ -n "$rule" ] || { echo "missing: the udev rule"; exit 1; }
# One line per product ID of the table, each giving the seat's user access.
for pid in f002 f003 fe02 fe01; do
  grep -q "ATTRS{idVendor}==\"0416\", ATTRS{idProduct}==\"$pid\", MODE=\"0660\", TAG+=\"uaccess\"" "$rule" ||
    { echo "udev rule lacks product $pid"; fail=1; }
done
[ "$(grep -c '^SUBSYSTEM' "$rule")" -eq 4 ] || { echo "udev rule has other lines"; fail=1; }
grep -q '^Exec=morvex-control$' "$root/usr/share/applications/morvex-control.desktop" || { echo "desktop entry Exec"; fail=1; }
[ $fail -eq 0 ] && echo "install: 1 passed, 0 failed"
exit $fail
