#!/usr/bin/env bash
# The real koba on terminals of several kinds: one that cannot place the cursor is refused with
# a clear message; on a monochrome terminal, and with NO_COLOR, the highlighted menu item is
# shown in reverse video and nothing in colour. Usage: terminal.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
fail() { echo "e2e terminal: $*"; screen; exit 1; }
runs=0
# The screen with its attributes, as tmux keeps it.
attributes() { tmux -L "$e2e_sock" capture-pane -p -e -t koba; }
reverse=$'\e\\[([0-9;]*;)?7m(\e\\[[0-9;]*m)*'
colour=$'\e\\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38|48)[;m]'
# The text (an extended regular expression) is shown in reverse video.
reversed() { attributes | grep -qE "$reverse$1"; }
# Starts koba with the environment settings given, for the main menu; each run on a tmux
# server of its own, as one that is ending may still hold its socket.
start_with() {
  [ -z "$e2e_sock" ] || tmux -L "$e2e_sock" kill-server 2>/dev/null || true
  runs=$((runs + 1))
  start_koba "koba-e2e-terminal-$$-$runs" "env $* '$koba' -C '$data'; echo EXIT=\$?; sleep 30"
}

start_with TERM=dumb
wait_for "EXIT=1"
screen | grep -qF "koba: the terminal (TERM=dumb) cannot place the cursor" || fail "TERM=dumb is not refused"

for setting in TERM=vt100 "NO_COLOR=1 TERM=xterm-256color"; do
  start_with "$setting"
  wait_for "Version 2.0"
  poll reversed " Session Activities" || fail "$setting: the highlighted item is not in reverse video"
  attributes | grep -qE "$reverse +Pre-Session" && fail "$setting: an item not highlighted is in reverse video"
  keys Down
  poll reversed " +Pre-Session Activities" || fail "$setting: the highlight did not move in reverse video"
  attributes | grep -qE "$reverse Session Activities" && fail "$setting: the item left is still in reverse video"
  attributes | grep -qE "$colour" && fail "$setting: drawn in colour: $(attributes | grep -oE "$colour" | head -1 | cat -v)"
done
# A terminal with colours uses them when NO_COLOR is not set (or empty).
start_with NO_COLOR= TERM=xterm-256color
wait_for "Version 2.0"
attributes | grep -qE "$colour" || fail "no colours on a colour terminal"
echo "e2e terminal: refused where it cannot draw, monochrome in reverse video"
