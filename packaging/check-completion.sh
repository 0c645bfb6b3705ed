#!/usr/bin/env bash
# The bash completion of morvex-cli: valid bash, and it completes what a user
# types (commands, options, setting mnemonics, the words of profile and
# network, settings files and folders).
# usage: check-completion.sh COMPLETION_SCRIPT
set -uo pipefail
script=$(realpath "$1")
fail=0
bash -n "$script" || { echo "not valid bash: $script"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/sub"
touch "$dir/a.BSF" "$dir/b.bsf" "$dir/image.BIN" "$dir/notes.txt"

# complete WORDS... -> what the completion offers for the last word, sorted, one line.
complete_line() {
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _morvex_cli morvex-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$script" "$@" | sed 's/ $//'
}

expect() {
  local want=$1; shift
  local got
  got=$(cd "$dir" && complete_line "$@")
  [ "$got" = "$want" ] || { echo "morvex-cli ${*:2}<TAB>: got \"$got\", want \"$want\""; fail=1; }
}

expect "info inspect"  morvex-cli in
expect "diag diff"     morvex-cli --host 127.0.0.1 di
expect "BRI"           morvex-cli set BR
expect "BRI"           morvex-cli --window 2 set bri
expect "get"           morvex-cli ge
expect "INP"           morvex-cli get --window 2 in
expect ""              morvex-cli get INP ""
expect ""              morvex-cli set BRI 8
expect "--help --host --hosts" morvex-cli --h
expect "--version"     morvex-cli --vers
expect "load save"     morvex-cli profile ""
expect "dhcp static"   morvex-cli network ""
expect "a.BSF b.bsf sub" morvex-cli load ""
expect "image.BIN sub" morvex-cli firmware ""
expect "sub"           morvex-cli backup --hosts notes.txt ""
expect "notes.txt"     morvex-cli --hosts no
[ $fail -eq 0 ] && echo "completion: all cases passed"
exit $fail
