#!/usr/bin/env bash
# Installs the build into a scratch root and checks what lands where, then
# makes the packages with cpack and checks the split (the tool without the
# simulated box, which has a package of its own), the software centre's
# metadata, the debug symbols (split off by build ID, enough to name a
# function and its source line) and that a second run makes the same bytes.
# usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root/install" cmake --install "$build" --prefix /usr >/dev/null
pkgs=$root/packages
root=$root/install
fail=0
for f in usr/bin/morvex-control usr/bin/morvex-cli usr/bin/morvex-boxsim \
         usr/share/applications/morvex-control.desktop \
         usr/share/icons/hicolor/scalable/apps/morvex-control.svg \
         usr/share/bash-completion/completions/morvex-cli \
         usr/share/metainfo/invalid.morvex.ControlTool.metainfo.xml \
         usr/share/doc/morvex-control-tool/copyright usr/share/doc/morvex-control-tool/changelog.gz \
         usr/share/doc/morvex-boxsim/copyright usr/share/doc/morvex-boxsim/changelog.gz; do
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

# The software centre's metadata: the desktop entry it launches, the
# programs, and one USB device per product ID of the udev rule.
meta=$root/usr/share/metainfo/invalid.morvex.ControlTool.metainfo.xml
grep -q '<id>invalid.morvex.ControlTool</id>' "$meta" || { echo "metainfo: wrong id"; fail=1; }
grep -q '<launchable type="desktop-id">morvex-control.desktop</launchable>' "$meta" ||
  { echo "metainfo: does not launch the desktop entry"; fail=1; }
for pid in $(sed -n 's/.*ATTRS{idProduct}=="\([0-9a-f]*\)".*/\1/p' "$rule"); do
  grep -q "<modalias>usb:v0416p${pid^^}d\*</modalias>" "$meta" || { echo "metainfo lacks USB product $pid"; fail=1; }
done
[ "$(grep -c '<modalias>' "$meta")" -eq "$(grep -c '^SUBSYSTEM' "$rule")" ] ||
  { echo "metainfo: other USB devices than the rule's"; fail=1; }
grep -q "<release version=\"[0-9.]*\" date=\"[0-9-]*\"/>" "$meta" || { echo "metainfo: no release"; fail=1; }
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$meta" >/dev/null || { echo "metainfo: appstreamcli validate fails"; fail=1; }
fi

# The packages, dated as scripts/package dates them (dates shown in UTC).
export TZ=UTC
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1700000000}
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$pkgs/a" >/dev/null
(cd "$pkgs/a" && ls *.deb *.ddeb) > "$pkgs/list"
names=$(sed 's/_.*//' "$pkgs/list" | sort | tr '\n' ' ')
[ "$names" = "morvex-boxsim morvex-boxsim-dbgsym morvex-control-tool morvex-control-tool-dbgsym " ] ||
  { echo "packages made: $names"; fail=1; }
contents() { dpkg-deb -c "$pkgs/a/$1"_*.*deb | awk '{print $6}' | sed 's|^\./|/|'; }
field() { dpkg-deb -f "$pkgs/a/$1"_*.*deb "$2"; }
tool=$(contents morvex-control-tool)
box=$(contents morvex-boxsim)
for f in /usr/bin/morvex-control /usr/bin/morvex-cli /usr/share/man/man1/morvex-cli.1.gz \
         /usr/share/man/man1/morvex-control.1.gz /usr/share/metainfo/invalid.morvex.ControlTool.metainfo.xml \
         /usr/lib/udev/rules.d/60-morvex-box.rules /usr/share/applications/morvex-control.desktop \
         /usr/share/bash-completion/completions/morvex-cli /usr/share/doc/morvex-control-tool/copyright; do
  grep -qxF "$f" <<<"$tool" || { echo "morvex-control-tool lacks $f"; fail=1; }
done
for f in /usr/bin/morvex-boxsim /usr/share/man/man1/morvex-boxsim.1.gz \
         /usr/share/doc/morvex-boxsim/copyright /usr/share/doc/morvex-boxsim/changelog.gz; do
  grep -qxF "$f" <<<"$box" || { echo "morvex-boxsim lacks $f"; fail=1; }
done
! grep -q boxsim <<<"$tool" || { echo "morvex-control-tool holds the simulated box: $(grep boxsim <<<"$tool")"; fail=1; }
! grep -q 'morvex-control\|morvex-cli\|udev\|metainfo' <<<"$box" || { echo "morvex-boxsim holds the tool's files"; fail=1; }
! grep -q boxsim <<<"$(field morvex-control-tool Depends) $(field morvex-control-tool Recommends)" ||
  { echo "morvex-control-tool depends on the simulated box"; fail=1; }

# An upgrade from the single package of earlier releases (morvex-control-tool
# up to 1.34.0, the simulated box included): morvex-boxsim takes its files
# over and has it upgraded first, and the tool's version is past that bound.
old=1.34.0
for f in Replaces Breaks; do
  rel=$(field morvex-boxsim "$f")
  bound=$(sed -n 's/^morvex-control-tool (<< \([^)]*\))$/\1/p' <<<"$rel")
  if [ -z "$bound" ] || ! dpkg --compare-versions "$old" lt "$bound" ||
     ! dpkg --compare-versions "$(field morvex-control-tool Version)" ge "$bound"; then
    echo "morvex-boxsim $f: \"$rel\" (wanted morvex-control-tool before $(field morvex-control-tool Version), $old included)"; fail=1
  fi
done
# The same in a scratch dpkg root, the simulated box unpacked first (where
# files would clash): the old single package, made from the new two, is
# upgraded, and a purge leaves nothing behind.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$pkgs/old"
  dpkg-deb -R "$pkgs"/a/morvex-control-tool_*.deb "$pkgs/old"
  dpkg-deb -x "$pkgs"/a/morvex-boxsim_*.deb "$pkgs/old"
  rm -r "$pkgs/old/usr/share/doc/morvex-boxsim"
  sed -i "s/^Version: .*/Version: $old/" "$pkgs/old/DEBIAN/control"
  (cd "$pkgs/old" && find usr -type f | LC_ALL=C sort | while IFS= read -r f; do md5sum "$f"; done) \
    > "$pkgs/old/DEBIAN/md5sums"
  # (Uncompressed: only dpkg reads it, and the programs of a sanitizer build are large.)
  dpkg-deb --root-owner-group -Znone --build "$pkgs/old" "$pkgs/old.deb" >/dev/null
  r=$pkgs/dpkg-root
  mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
  touch "$r/var/lib/dpkg/status"
  # Without the libraries the programs need (not in the scratch root); the
  # maintainer scripts run outside it, told where it is (DPKG_ROOT).
  dpkg_r() { dpkg --root="$r" --log=/dev/null --force-depends --force-script-chrootless "$@" >"$pkgs/dpkg.out" 2>&1; }
  owner() { dpkg-query --root="$r" -S "$1" 2>/dev/null | sed 's/:.*//'; }
  if ! dpkg_r -i "$pkgs/old.deb"; then
    echo "the old package does not install: $(cat "$pkgs/dpkg.out")"; fail=1
  elif dpkg_r -i "$pkgs"/a/morvex-boxsim_*.deb; then
    echo "morvex-boxsim installs while the old morvex-control-tool, which held its files, stays unupgraded"; fail=1
  # (As apt does: the old tool, which morvex-boxsim breaks, is deconfigured
  # until its upgrade is unpacked.)
  elif ! dpkg_r --auto-deconfigure -i "$pkgs"/a/morvex-boxsim_*.deb "$pkgs"/a/morvex-control-tool_*.deb; then
    echo "upgrade from the single package fails: $(cat "$pkgs/dpkg.out")"; fail=1
  else
    for f in /usr/bin/morvex-boxsim /usr/share/man/man1/morvex-boxsim.1.gz; do
      [ -e "$r$f" ] && [ "$(owner "$f")" = morvex-boxsim ] || { echo "after the upgrade $f belongs to: $(owner "$f")"; fail=1; }
    done
    [ "$(owner /usr/bin/morvex-cli)" = morvex-control-tool ] || { echo "after the upgrade morvex-cli belongs to: $(owner /usr/bin/morvex-cli)"; fail=1; }
    dpkg_r --purge morvex-control-tool morvex-boxsim || { echo "purge fails: $(cat "$pkgs/dpkg.out")"; fail=1; }
    left=$(cd "$r" && find . ! -type d ! -path './var/lib/dpkg/*')
    [ -z "$left" ] || { echo "left after the purge: $left"; fail=1; }
  fi
else
  echo "skipped the upgrade in a scratch dpkg root: needs root"
fi

# Debug symbols: each program stripped, its symbols in the -dbgsym package
# of its own package under its build ID, enough to name main and its line.
mkdir -p "$pkgs/root"
for p in "$pkgs/a"/*.deb "$pkgs/a"/*.ddeb; do dpkg-deb -x "$p" "$pkgs/root"; done
for parent in morvex-control-tool morvex-boxsim; do
  dbg=$parent-dbgsym
  [ "$(field "$dbg" Depends)" = "$parent (= $(field "$parent" Version))" ] ||
    { echo "$dbg depends on: $(field "$dbg" Depends)"; fail=1; }
  [ "$(readlink "$pkgs/root/usr/share/doc/$dbg")" = "$parent" ] || { echo "$dbg: no documentation"; fail=1; }
  for prog in $(contents "$parent" | grep '^/usr/bin/.'); do
    bin=$pkgs/root$prog
    id=$(readelf -n "$bin" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
    debug=/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [ -z "$id" ] || ! contents "$dbg" | grep -qxF "$debug"; then
      echo "$prog: debug symbols not in $dbg (build ID ${id:-none})"; fail=1; continue
    fi
    ! readelf -S "$bin" | grep -q '\.debug_info' || { echo "$prog is not stripped"; fail=1; }
    readelf -S "$bin" | grep -q '\.gnu_debuglink' || { echo "$prog does not link its debug file"; fail=1; }
    # An address inside main, as a crash report gives it, named from the debug file.
    addr=$(nm "$pkgs/root$debug" | awk '$3 == "main" {print $1}')
    where=$(addr2line -f -C -e "$pkgs/root$debug" "0x$addr" 2>/dev/null | tr '\n' ' ')
    [[ "$where" == main\ *main.cpp:[0-9]* ]] || { echo "$prog: main at 0x$addr is named \"$where\""; fail=1; }
  done
done

# A second run makes the same bytes.
sleep 1
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$pkgs/b" >/dev/null
while IFS= read -r p; do
  cmp -s "$pkgs/a/$p" "$pkgs/b/$p" || { echo "$p differs between two runs"; fail=1; }
done < "$pkgs/list"
# Every file dated SOURCE_DATE_EPOCH, in a fixed order.
for p in $(cat "$pkgs/list"); do
  dates=$(dpkg-deb -c "$pkgs/a/$p" | awk '{print $4 " " $5}' | sort -u)
  [ "$dates" = "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')" ] || { echo "$p: files dated $dates"; fail=1; }
  files=$(dpkg-deb -c "$pkgs/a/$p" | awk '{print $6}')
  [ "$files" = "$(LC_ALL=C sort <<<"$files")" ] || { echo "$p: files not in order"; fail=1; }
done

[ $fail -eq 0 ] && echo "install: 1 passed, 0 failed"
exit $fail
