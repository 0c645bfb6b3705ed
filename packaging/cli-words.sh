#!/bin/sh
# The words of morvex-cli, read from its own help texts: its commands, its
# options and the setting mnemonics `set` takes, each list on one line.
# usage: cli-words.sh MORVEX_CLI commands|options|settings
set -eu
cli=$1
case $2 in
  commands)
    # The synopsis lines of the command list: two spaces, then the command.
    "$cli" --help | sed -n '/^commands/,/^options/s/^  \([a-z][a-z]*\).*/\1/p' ;;
  options)
    { "$cli" --help; "$cli" set --help; "$cli" firmware --help; } |
      grep -o -- '--[a-z][a-z-]*' | sort -u ;;
  settings)
    "$cli" set --help | sed -n 's/^  \([A-Z0-9][A-Z0-9][A-Z0-9]\)  .*/\1/p' ;;
  *) echo "usage: cli-words.sh MORVEX_CLI commands|options|settings" >&2; exit 2 ;;
esac | awk '!seen[$0]++' | tr '\n' ' ' | sed 's/ $//'
echo
