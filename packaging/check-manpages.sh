#!/bin/sh
# The manual pages of a build: groff (every warning on) and mandoc's lint
# say nothing about them, each has the sections a reader looks for, a
# whole synopsis, and no line of text twice in a row of sections.
# usage: check-manpages.sh BUILD_DIR
# Exit 77 (skipped) where groff or mandoc is not installed.
set -u
build=$1
for tool in groff mandoc; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done
fail=0
page_text() { zcat "$1"; }
for program in morvex-cli morvex-control morvex-boxsim; do
  page=$build/man/$program.1.gz
  [ -f "$page" ] || { echo "$program: no manual page $page"; fail=1; continue; }
  src=$(mktemp --suffix=.1)
  page_text "$page" > "$src"
  said=$(groff -ww -man -z "$src" 2>&1)
  [ -z "$said" ] || { echo "$program: groff -ww -man says:"; echo "$said"; fail=1; }
  said=$(mandoc -T lint -W style "$src" 2>&1)
  [ -z "$said" ] || { echo "$program: mandoc -T lint says:"; echo "$said"; fail=1; }
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    if [ "$section" = ENVIRONMENT ] && [ "$program" = morvex-boxsim ]; then continue; fi
    grep -q "^\\.SH $section\$" "$src" || { echo "$program: no $section section"; fail=1; }
  done
  # The synopsis holds every usage line of the help and, for morvex-cli, each command.
  synopsis=$(sed -n '/^\.SH SYNOPSIS$/,/^\.SH /p' "$src")
  case $program in
    morvex-cli)
      for word in '\-\-flash\-timeout' 'COMMAND' 'set MNEMONIC VALUE' 'firmware \-\-hosts FILE IMAGE.BIN'; do
        printf '%s\n' "$synopsis" | grep -qF -- "$word" || { echo "$program: the synopsis lacks $word"; fail=1; }
      done ;;
  esac
  # Nothing said twice: no text line (beyond short ones, and beyond the
  # descriptions of table rows such as a family of mnemonics) appears more than once.
  repeated=$(awk '!/^\./ && prev !~ /^\.B / && length($0) > 40 { print } { prev = $0 }' "$src" | sort | uniq -d)
  [ -z "$repeated" ] || { echo "$program: lines repeated:"; echo "$repeated"; fail=1; }
  # No line of the page as a terminal of 80 columns shows it runs past the edge.
  wide=$(groff -man -Tascii -P-cbou -rLL=80n "$src" 2>/dev/null | awk 'length($0) > 80')
  [ -z "$wide" ] || { echo "$program: lines past 80 columns:"; echo "$wide"; fail=1; }
  rm -f "$src"
done
[ $fail -eq 0 ] && echo "manual pages: all checks passed"
exit $fail
