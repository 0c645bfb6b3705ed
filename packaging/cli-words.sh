#!/bin/sh
# The words of morvex-cli, read from its own help texts, each list on one line:
#   commands         the commands
#   global-options   the options of every command (before or after it), --help, --version
#   valued-options   the options that take a value
#   command-options  one line per command: the command, then its own options
#   settings         the setting mnemonics `set` takes
#   words            one line per mnemonic with words: the mnemonic, then its
#                    words, each field ended by a tab (words may hold blanks)
# usage: cli-words.sh MORVEX_CLI commands|global-options|valued-options|command-options|settings|words
set -eu
cli=$1
commands() {
  # The synopsis lines of the command list: two spaces, then the command.
  "$cli" --help | sed -n '/^commands/,/^options/s/^  \([a-z][a-z]*\).*/\1/p' | awk '!seen[$0]++'
}
one_line() { awk '!seen[$0]++' | tr '\n' ' ' | sed 's/ $//'; echo; }
case $2 in
  commands)
    commands | one_line ;;
  global-options)
    # The options of the usage lines, which come before the command list.
    { "$cli" --help | sed -n '1,/^commands/p' | grep -o -- '--[a-z][a-z-]*'; echo --help; echo --version; } | one_line ;;
  valued-options)
    # An option followed by a word in capitals takes a value.
    { "$cli" --help; for c in $(commands); do "$cli" "$c" --help | sed -n 1p; done; } |
      grep -o -- '--[a-z][a-z-]* [A-Z][A-Z.]*' | cut -d' ' -f1 | sort | one_line ;;
  command-options)
    for c in $(commands); do
      printf '%s' "$c"
      "$cli" "$c" --help | sed -n 1p | grep -o -- '--[a-z][a-z-]*' | awk '!seen[$0]++' | sed 's/^/ /' | tr -d '\n'
      echo
    done ;;
  settings)
    "$cli" set --help | sed -n 's/^  \([A-Z0-9][A-Z0-9][A-Z0-9]\)  .*/\1/p' | one_line ;;
  words)
    # "  INP  HDMI-1, HDMI-2," and continuation lines indented further.
    "$cli" set --help | sed -n '/^words/,$p' | sed 1d | awk '
      /^  [A-Z0-9][A-Z0-9][A-Z0-9]  / { if (m != "") print m "\t" w; m = $1; w = substr($0, 8); next }
      /^       / { w = w " " substr($0, 8); next }
      END { if (m != "") print m "\t" w }' |
      awk -F'\t' '{ n = split($2, a, ", *"); line = $1 "\t"; for (i = 1; i <= n; i++) { sub(/,$/, "", a[i]); if (a[i] != "") line = line a[i] "\t" } print line }' ;;
  *) echo "usage: cli-words.sh MORVEX_CLI commands|global-options|valued-options|command-options|settings|words" >&2; exit 2 ;;
esac
