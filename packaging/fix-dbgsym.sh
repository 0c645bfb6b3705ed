#!/bin/sh
# Completes the -dbgsym packages cpack makes, as Debian's own are: md5sums
# that name the files as the package holds them (cpack writes the paths of
# its staging folder there), the debug files not executable, and the
# documentation of the package they belong to (a symlink to its folder; the
# -dbgsym package depends on that exact version). Rebuilt with dpkg-deb,
# which dates and orders the archive by SOURCE_DATE_EPOCH as cpack does.
# usage: fix-dbgsym.sh PACKAGE.ddeb...
set -eu
for ddeb in "$@"; do
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  dpkg-deb -R "$ddeb" "$dir/p"
  pkg=$(sed -n 's/^Package: //p' "$dir/p/DEBIAN/control")
  case $pkg in
    *-dbgsym) ;;
    *) echo "fix-dbgsym.sh: $ddeb is not a -dbgsym package" >&2; exit 1 ;;
  esac
  find "$dir/p/usr" -type f -name '*.debug' -exec chmod 0644 {} +
  (cd "$dir/p" && find usr -type f | LC_ALL=C sort | while IFS= read -r f; do md5sum "$f"; done) \
    > "$dir/p/DEBIAN/md5sums"
  mkdir -p "$dir/p/usr/share/doc"
  ln -s "${pkg%-dbgsym}" "$dir/p/usr/share/doc/$pkg"
  dpkg-deb --root-owner-group -Zgzip --build "$dir/p" "$ddeb.new" >/dev/null
  mv -f "$ddeb.new" "$ddeb"
  rm -rf "$dir"
  trap - EXIT
done
