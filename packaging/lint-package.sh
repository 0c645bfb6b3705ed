#!/usr/bin/env bash
# Checks a package the way Debian does: lintian must report no error and no
# warning, and desktop-file-validate must accept the desktop entry. Without a
# .deb it makes one from BUILD_DIR with cpack. Skipped (exit 77) where
# lintian or desktop-file-validate is not installed (scripts/lintian
# installs them and checks the real package).
# usage: lint-package.sh BUILD_DIR [PACKAGE.deb]
set -euo pipefail
build=$1
deb=${2:-}
for tool in lintian desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/lintian installs it and runs this check)"
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$deb" ]; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >/dev/null
  deb=$(ls "$tmp"/morvex-control-tool_*.deb)
fi
fail=0
echo "lintian $(lintian --version | sed 's/^Lintian v//') on $(basename "$deb"):"
# Lintian refuses to run as root without this; it changes nothing else.
root_ok=()
[ "$(id -u)" -ne 0 ] || root_ok=(--allow-root)
lintian "${root_ok[@]}" --display-info --fail-on error,warning "$deb" || fail=1
[ $fail -eq 0 ] && echo "lintian: no errors, no warnings"
dpkg-deb -x "$deb" "$tmp/root"
echo "desktop-file-validate:"
if desktop-file-validate "$tmp/root/usr/share/applications/morvex-control.desktop"; then
  echo "desktop-file-validate: accepted"
else
  fail=1
fi
exit $fail
