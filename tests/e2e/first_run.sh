#!/usr/bin/env bash
# The real koba under tmux (extended-keys on) in a fresh data folder: the main menu appears, a
# place is added through Ctrl-Enter, the program leaves through " Exit " and the terminal is
# restored. Usage: first_run.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-$$" \
  "'$koba' -C '$data'; echo \"EXIT=\$?\"; stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' ' '; echo; sleep 30"

wait_row 4 "$(at 20 '║        Version 2.0    ( 4/08/95)       ║')"
wait_main_menu
keys Down Down Down Enter
wait_for "Maintenance Functions"
keys Down Down Down Down Enter
wait_for "Add/Modify/Delete a QTH"   # the empty list opens the add form at once
keys -l "Boston"
keys Tab
keys -l "ma"
keys Tab
keys -l "02101"
keys C-Enter
wait_row 6 "$(at 20 '║║║  Boston                MA  02101   ║║║')"   # the list: the capital, the ZIP code's zero
keys Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
out=$(screen)
echo "$out" | grep -q "icanon echo" || { echo "terminal not restored:"; echo "$out"; exit 1; }
[ -z "$(echo "$out" | sed -n '23,25p' | tr -d ' ')" ] || { echo "rows 23 to 25 are not blank:"; echo "$out"; exit 1; }
[ "$(sql LOCATION.DAT 'SELECT City, State, Zip FROM LOC')" = "Boston|MA|2101" ] || {
  echo "the place was not stored"; exit 1; }
echo "e2e first run: passed"
