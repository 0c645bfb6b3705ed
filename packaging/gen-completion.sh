#!/bin/sh
# Writes the bash completion of morvex-cli with the program's own words.
# usage: gen-completion.sh MORVEX_CLI TEMPLATE OUT
set -eu
here=$(dirname "$0")
commands=$(sh "$here/cli-words.sh" "$1" commands)
options=$(sh "$here/cli-words.sh" "$1" options)
settings=$(sh "$here/cli-words.sh" "$1" settings)
[ -n "$commands" ] && [ -n "$options" ] && [ -n "$settings" ] ||
  { echo "gen-completion.sh: $1 listed no commands, options or settings" >&2; exit 1; }
sed -e "s/@COMMANDS@/$commands/" -e "s/@OPTIONS@/$options/" -e "s/@SETTINGS@/$settings/" "$2" > "$3.new"
mv "$3.new" "$3"
