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
expect "bri"           morvex-cli --window 2 set bri
expect "get"           morvex-cli ge
expect "inp"           morvex-cli get --window 2 in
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
# Mnemonics in the case typed; global options (with their values) before the command.
expect "bri"           morvex-cli get br
expect "BRI"           morvex-cli get Br
expect "set"           morvex-cli --apply-timeout 5000 se
expect "BRI"           morvex-cli --flash-timeout 9 --apply-timeout 5000 set BR
# After a command: its own options and those of every command, nothing of other commands.
expect "--jobs --json" morvex-cli scan --j
expect ""              morvex-cli scan --d
expect ""              morvex-cli scan --ch
expect ""              morvex-cli scan --wi
expect "--window"      morvex-cli set BRI 80 --wi
expect "--dry-run"     morvex-cli load a.BSF --d
# The words of a choice, in any letter case, quoted where they hold blanks.
expect "HDMI-1 HDMI-10 HDMI-11 HDMI-12" morvex-cli set INP hdmi-1
expect "UHD\\ 50"        morvex-cli set opm uhd5
expect "MAIN MUTE\\ On"      morvex-cli set MUT m
expect "\"UHD 50\""      morvex-cli set OPM '"UHD 5'
expect ""              morvex-cli set BRI ""
[ $fail -eq 0 ] && echo "completion: all cases passed"
exit $fail
