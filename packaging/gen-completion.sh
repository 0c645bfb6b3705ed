#!/bin/sh
# Writes the bash completion of morvex-cli with the program's own words.
# usage: gen-completion.sh MORVEX_CLI TEMPLATE OUT
set -eu
here=$(dirname "$0")
words() { sh "$here/cli-words.sh" "$1" "$2"; }
commands=$(words "$1" commands)
global=$(words "$1" global-options)
valued=$(words "$1" valued-options)
settings=$(words "$1" settings)
[ -n "$commands" ] && [ -n "$global" ] && [ -n "$valued" ] && [ -n "$settings" ] ||
  { echo "gen-completion.sh: $1 listed no commands, options or settings" >&2; exit 1; }
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
# Each command's own options: one case branch a command.
words "$1" command-options | while read -r command options; do
  printf '        %s) own="%s" ;;\n' "$command" "$options"
done > "$parts/options"
# The words of each choice, one a line (blanks inside a word kept).
words "$1" words | while IFS= read -r line; do
  mnemonic=${line%%"$(printf '\t')"*}
  rest=${line#*"$(printf '\t')"}
  printf "        %s) list=\$'%s' ;;\n" "$mnemonic" "$(printf '%s' "$rest" | sed -e "s/'/\\\\'/g" -e 's/\t$//' -e 's/\t/\\n/g')"
done > "$parts/words"
[ -s "$parts/options" ] && [ -s "$parts/words" ] ||
  { echo "gen-completion.sh: $1 listed no command options or words" >&2; exit 1; }
sed -e "s/@COMMANDS@/$commands/" -e "s/@GLOBAL_OPTIONS@/$global/" -e "s/@VALUED_OPTIONS@/$valued/" \
    -e "s/@SETTINGS@/$settings/" \
    -e "/^@COMMAND_OPTIONS@\$/{r $parts/options" -e 'd;}' \
    -e "/^@WORDS@\$/{r $parts/words" -e 'd;}' "$2" > "$3.new"
mv "$3.new" "$3"
