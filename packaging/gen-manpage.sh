#!/bin/sh
# Writes a program's manual page (gzip'd troff) from its own --help and
# --version texts; for morvex-cli also every command's --help.
# usage: gen-manpage.sh PROGRAM "ONE-LINE SUMMARY" OUT.1.gz
set -eu
program=$1
summary=$2
out=$3
here=$(dirname "$0")
name=$(basename "$program")
# "morvex-cli 1.34 (built 2026-12-17)"
version=$("$program" --version)
number=$(echo "$version" | cut -d' ' -f2)
date=$(echo "$version" | sed -n 's/.*(built \(.*\))$/\1/p')
upper=$(echo "$name" | tr '[:lower:]' '[:upper:]')

# Help text as troff: kept as printed (no filling), with backslashes, minus
# signs and lines that start like requests escaped.
text() {
  echo ".nf"
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  echo ".fi"
}

{
  echo ".TH $upper 1 \"$date\" \"Morvex Control Tool $number\" \"User Commands\""
  echo ".SH NAME"
  echo "$name \\- $summary"
  echo ".SH SYNOPSIS"
  "$program" --help | grep -i -m1 '^usage:' | sed 's/^[Uu]sage: *//' | text
  # The help's "exit status:" block, to its end, is a section of its own.
  echo ".SH DESCRIPTION"
  "$program" --help | sed -e '1{/^[Uu]sage:/d}' -e '/^exit status:/,$d' | text
  if "$program" --help | grep -q '^exit status:'; then
    echo ".SH EXIT STATUS"
    "$program" --help | sed -n '/^exit status:/,$p' | sed 's/^exit status: /             /' | text
  fi
  if [ "$name" = morvex-cli ]; then
    echo ".SH COMMANDS"
    for c in $(sh "$here/cli-words.sh" "$program" commands); do
      echo ".SS $c"
      "$program" "$c" --help | grep -v '^usage:' | text
    done
  fi
  echo ".SH FILES"
  echo ".TP"
  echo ".I \$XDG_STATE_HOME/morvex\\-control\\-tool/morvex.log"
  echo "The log of the window and of morvex\\-cli (default folder"
  echo ".IR ~/.local/state/morvex\\-control\\-tool );"
  echo "at 1 MiB it becomes morvex.log.1 and a new one starts."
  echo ".SH SEE ALSO"
  for other in morvex-control morvex-cli morvex-boxsim; do
    [ "$other" = "$name" ] || echo ".BR $(echo "$other" | sed 's/-/\\-/g') (1)"
  done | sed '$!s/$/,/'
  echo ".SH VERSION"
  echo "$version" | sed 's/-/\\-/g'
} | gzip -9n > "$out.new"
mv "$out.new" "$out"
