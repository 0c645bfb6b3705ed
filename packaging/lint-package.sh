#!/usr/bin/env bash
# Checks the packages the way Debian does: lintian must report no error and
# no warning on any of them (the tool, the simulated box and their -dbgsym
# packages), desktop-file-validate must accept the desktop entry and
# appstreamcli the software centre's metadata. Without packages it makes
# them from BUILD_DIR with cpack. Skipped (exit 77) where lintian,
# desktop-file-validate or appstreamcli is not installed (scripts/lintian
# installs them and checks the real packages).
# usage: lint-package.sh BUILD_DIR [PACKAGE.deb|PACKAGE.ddeb...]
set -euo pipefail
build=$1
shift
for tool in lintian desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/lintian installs it and runs this check)"
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >/dev/null
  packages=("$tmp"/*.deb "$tmp"/*.ddeb)
fi
fail=0
names=()
for p in "${packages[@]}"; do names+=("$(basename "$p")"); done
echo "lintian $(lintian --version | sed 's/^Lintian v//') on ${names[*]}:"
# Lintian refuses to run as root without this; it changes nothing else.
root_ok=()
[ "$(id -u)" -ne 0 ] || root_ok=(--allow-root)
lintian "${root_ok[@]}" --display-info --fail-on error,warning "${packages[@]}" || fail=1
[ $fail -eq 0 ] && echo "lintian: no errors, no warnings"
tool=
for p in "${packages[@]}"; do
  case $(basename "$p") in morvex-control-tool_*.deb) tool=$p ;; esac
done
[ -n "$tool" ] || { echo "no morvex-control-tool package among ${names[*]}"; exit 1; }
dpkg-deb -x "$tool" "$tmp/root"
echo "desktop-file-validate:"
if desktop-file-validate "$tmp/root/usr/share/applications/morvex-control.desktop"; then
  echo "desktop-file-validate: accepted"
else
  fail=1
fi
echo "appstreamcli validate:"
# --no-net: the check must not depend on (or reach) the network.
if appstreamcli validate --no-net --explain "$tmp"/root/usr/share/metainfo/*.metainfo.xml; then
  echo "appstreamcli: accepted"
else
  fail=1
fi
exit $fail
