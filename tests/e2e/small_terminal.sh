#!/usr/bin/env bash
# The real koba under tmux in a terminal made too small: the message asks for a larger one and
# the keys typed meanwhile do nothing to the hidden screen; enlarged again, the main menu is
# back as it was. Usage: small_terminal.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-small-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"
wait_for "Enter to Select    Control-ESC to Exit"
tmux -L "$e2e_sock" resize-window -t koba -x 70 -y 20
wait_row 1 "Koba needs a terminal of at least 80 columns and 25 rows; this one has"   # 70 columns
wait_row 2 " 70 x 20. Please enlarge it."
keys Down Enter                      # would open Pre-Session Activities
wait_until "the keys to be taken" keys_taken
tmux -L "$e2e_sock" resize-window -t koba -x 80 -y 25
wait_main_menu
if on_screen "Define/Select Session"; then echo "a key acted on the hidden menu:"; screen; exit 1; fi
keys Enter                           # the bar is still on Session Activities
wait_for "Select a session first."
keys Escape
wait_gone "Select a session first."
keys End Enter
wait_for "EXIT=0"
echo "e2e small terminal: passed"
