#!/usr/bin/env bash
# The real koba under tmux in a terminal made too small: the message asks for a larger one and
# the keys typed meanwhile do nothing to the hidden screen; enlarged again, the main menu is
# back as it was. Usage: small_terminal.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-small-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"
wait_for "Enter to Select    Control-ESC to Exit"
tmux -L "$e2e_sock" resize-window -t koba -x 70 -y 20
wait_for "Please enlarge it"
keys Down Enter                      # would open Pre-Session Activities
sleep 0.3
tmux -L "$e2e_sock" resize-window -t koba -x 80 -y 25
wait_for "Enter to Select    Control-ESC to Exit"
if screen | grep -qF "Define/Select Session"; then echo "a key acted on the hidden menu:"; screen; exit 1; fi
keys Enter                           # the bar is still on Session Activities
wait_for "Select a session first."
keys Escape
keys End Enter
wait_for "EXIT=0"
echo "e2e small terminal: passed"
