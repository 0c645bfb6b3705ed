#!/bin/sh
# Writes a program's manual page (gzip'd troff) from its own --help and
# --version texts; for morvex-cli also every command's --help. The help's
# option and command lists become tagged paragraphs, its other lines filled
# text, so the page fits any terminal.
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
help=$(mktemp)
trap 'rm -f "$help"' EXIT
"$program" --help > "$help"

# Text as troff: backslashes, minus signs and lines that start like requests escaped.
escape() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

# Text lines folded at 78 bytes (requests left whole), and a folded line
# that would start like a request escaped.
fold_text() {
  awk '
    function out(l) { if (l ~ /^[.\047]/) l = "\\&" l; print l }
    /^\./ || length($0) <= 78 { print; next }
    {
      n = split($0, w, " "); line = ""; firstpart = 1
      for (i = 1; i <= n; i++) {
        if (line != "" && length(line) + 1 + length(w[i]) > 78) {
          if (firstpart) print line; else out(line)
          line = w[i]; firstpart = 0
        } else line = line == "" ? w[i] : line " " w[i]
      }
      if (line != "") { if (firstpart) print line; else out(line) }
    }'
}

# A help text as troff: "  TERM  text" (and the lines indented under it) a
# tagged paragraph, lines in a row a filled paragraph, blank lines between them.
body() {
  escape | awk '
    BEGIN { first = 1 }
    /^[ \t]*$/ { gap = 1; next }
    /^  [^ ]/ {
      line = substr($0, 3)
      n = index(line, "  ")
      print ".TP"
      if (n > 0) {
        term = substr(line, 1, n - 1); text = substr(line, n)
        sub(/^ +/, "", text)
        print ".B " term
        print text
      } else {
        print ".B " line
      }
      first = 0; gap = 1
      next
    }
    /^   / { sub(/^ +/, ""); print; next }
    {
      if (gap && !first) print ".PP"
      print
      first = 0; gap = 0
    }' | fold_text
}

# The usage lines of a help text (the first and those indented under it), without "usage:".
usage() {
  awk 'NR == 1 { sub(/^[Uu]sage: */, ""); print; next } /^ / { sub(/^ +/, ""); print; next } { exit }'
}

# The exit-status block: "exit status: 0 text", then "             1 text" and lines under them.
exits() {
  sed 's/^exit status: /             /' | escape | awk '
    /^ +[0-9] / { sub(/^ +/, ""); print ".TP"; print ".B " substr($0, 1, 1); print substr($0, 3); para = 0; next }
    /^  [^ ]/ { sub(/^ +/, ""); if (!para) print ".PP"; print; para = 1; next }
    { sub(/^ +/, ""); print }' | fold_text
}

{
  echo ".TH $upper 1 \"$date\" \"Morvex Control Tool $number\" \"User Commands\""
  # Options are not hyphenated across lines.
  echo ".nh"
  echo ".SH NAME"
  echo "$name \\- $summary"
  echo ".SH SYNOPSIS"
  echo ".B $(echo "$name" | escape)"
  usage < "$help" | sed "s/^$name *//" | escape
  if [ "$name" = morvex-cli ]; then
    for c in $(sh "$here/cli-words.sh" "$program" commands); do
      echo ".br"
      echo ".B morvex\\-cli"
      "$program" "$c" --help | sed -n 1p | sed 's/^usage: morvex-cli //' | escape
    done
  fi
  echo ".SH DESCRIPTION"
  # Everything after the usage lines, up to the exit statuses.
  lines=$(usage < "$help" | wc -l)
  sed -e "1,${lines}d" -e '/^exit status:/,$d' "$help" | body
  if [ "$name" = morvex-cli ]; then
    echo ".SH COMMANDS"
    for c in $(sh "$here/cli-words.sh" "$program" commands); do
      echo ".SS $c"
      # Each command's own text; where to read about the options is this page.
      "$program" "$c" --help | sed -e 1d -e '/^morvex-cli --help lists/d' | body
    done
  fi
  # The sections the help texts do not hold.
  case $name in
    morvex-cli) cat <<'TROFF'
.SH ENVIRONMENT
.TP
.B MORVEX_HOST
The box's address when \-\-host is not given, in the forms \-\-host takes.
.TP
.B MORVEX_PORT
The box's TCP port when \-\-port is not given; anything but a number from 1 to 65535 is a usage error.
.TP
.B XDG_STATE_HOME
The folder the log is kept under (default
.IR ~/.local/state ).
TROFF
      ;;
    morvex-control) cat <<'TROFF'
.SH ENVIRONMENT
.TP
.B XDG_STATE_HOME
The folder the log is kept under (default
.IR ~/.local/state ).
.TP
.B MORVEX_REPORT_READY
With the value 1 the window prints "ready: window shown" on standard output once it is shown,
and "ready: settings read" once the first read\-out after a connect has ended; with the value
quit it ends after the first line. For measurements from outside.
TROFF
      ;;
  esac
  echo ".SH FILES"
  case $name in
    morvex-cli|morvex-control) cat <<'TROFF'
.TP
.I ~/.config/Morvex/Control Tool.conf
The settings of the window and of morvex\-cli: the access codes, the wait dialog's key sequence and
the name of the USB locks, one per box with the box's device node after it (keys keyword,
statusCode, debugCode, waitDialogKeys, usbLockName), and what the window remembers between runs.
.TP
.I $XDG_STATE_HOME/morvex\-control\-tool/morvex.log
The log of the window and of morvex\-cli (by default under
.IR ~/.local/state );
at 1 MiB it becomes morvex.log.1 and a new one starts.
.TP
.I /usr/lib/udev/rules.d/60\-morvex\-box.rules
Gives the user at the seat access to the boxes' USB device nodes.
TROFF
      ;;
    morvex-boxsim) cat <<'TROFF'
.TP
.I FILE
of \-\-log: every packet the simulated box receives and sends, one line each.
TROFF
      ;;
  esac
  if [ "$name" = morvex-cli ]; then
    cat <<'TROFF'
.TP
.I /usr/share/bash\-completion/completions/morvex\-cli
The bash completion: commands, options, setting mnemonics and their words, files.
TROFF
  fi
  echo ".SH EXIT STATUS"
  if grep -q '^exit status:' "$help"; then
    sed -n '/^exit status:/,$p' "$help" | exits
  else
    cat <<'TROFF'
2 on a usage error, and when it cannot listen, open its device or write its
log; otherwise it runs until it is stopped, and \-\-help and \-\-version exit 0.
TROFF
  fi
  echo ".SH EXAMPLES"
  case $name in
    morvex-cli) cat <<'TROFF'
Read a box's settings into a file and show a file in words:
.PP
.RS
.nf
morvex\-cli \-\-host 192.168.0.21 save hall\-left.BSF
morvex\-cli inspect hall\-left.BSF
.fi
.RE
.PP
Set window 2's input by the word the window shows, and read it back:
.PP
.RS
.nf
export MORVEX_HOST=192.168.0.21
morvex\-cli set INP HDMI\-2 \-\-window 2
morvex\-cli get INP \-\-window 2
.fi
.RE
.PP
Back up every box of a list, four at a time, and find the boxes of a network:
.PP
.RS
.nf
morvex\-cli backup \-\-hosts hall.txt backups/
morvex\-cli scan 192.168.0.0/24 \-\-json
.fi
.RE
TROFF
      ;;
    morvex-control) cat <<'TROFF'
Open the window and connect it to the box at 192.168.0.21:
.PP
.RS
.nf
morvex\-control \-\-connect 192.168.0.21
.fi
.RE
TROFF
      ;;
    morvex-boxsim) cat <<'TROFF'
A simulated box on port 8008 of 127.0.0.1, and the window connected to it:
.PP
.RS
.nf
morvex\-boxsim \-\-port 8008 &
morvex\-control \-\-connect 127.0.0.1 \-\-port 8008
.fi
.RE
.PP
Three boxes on 127.0.0.2 to 127.0.0.4, the second answering late:
.PP
.RS
.nf
morvex\-boxsim \-\-boxes 3 \-\-bind 127.0.0.2 \-\-port 8008 &
morvex\-boxsim \-\-bind 127.0.0.9 \-\-port 8008 \-\-delay\-ms 500
.fi
.RE
TROFF
      ;;
  esac
  echo ".SH SEE ALSO"
  for other in morvex-control morvex-cli morvex-boxsim; do
    [ "$other" = "$name" ] || echo ".BR $(echo "$other" | sed 's/-/\\-/g') (1)"
  done | sed '$!s/$/,/'
} | fold_text | gzip -9n > "$out.new"
mv "$out.new" "$out"
