#!/usr/bin/env bash
# The real koba under tmux, typed as at an exam hall: a quick Esc then Down leaves a menu and
# moves the bar (the Esc is not lost); names typed with accents and other alphabets are taken as
# typed, the list shows them in their columns and the file stores them in UTF-8; Ö and á, which
# 8-bit Alt once stood for, are letters; a Chinese character is refused with a message and the
# field keeps what it held; an Alt-letter still opens what it names.
# Usage: names.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-names-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

add_todays_session
keys Escape
wait_main_menu
keys Enter                           # Pre-Session Activities, where the bar was left
wait_for "Define/Select Session"
keys M-Down                          # Esc then Down at once, as tmux sends them
wait_gone "Define/Select Session"
keys Enter
wait_for "Print Candidate Roster"    # the bar had moved on to Post-Session Activities
keys Escape
wait_main_menu

keys Up Up Enter                     # Session Activities
wait_for "Register Candidate"
keys Down Enter                      # the empty candidate list opens the registration form
wait_for "Record will be Added"
keys Tab Tab
keys -l "Muñoz"
keys Tab Tab
keys -l "Łukasz"
keys Tab Tab Tab
keys -l "Öberg 漢"
wait_for "THAT CHARACTER TAKES 2 COLUMNS"
wait_row 9 "║     ÖBERG                                                      00000     ║   ║"
keys -l "á"
keys Tab
keys -l "Peñasco"
keys Tab
keys -l "nm"
keys Tab
keys -l "87553"
keys Tab
wait_row 9 "║     ÖBERG Á                          Peñasco              NM   87553     ║   ║"
keys C-Enter
wait_for "Register/Modify/Delete a Candidate"
wait_row 5 "║MUÑOZ                ŁUKASZ                    None     None     N N N Y      ║"
wait_sql VICTIMS.DAT "SELECT hex(LastName), FirstName, Address, City FROM HAM" "4D55C3914F5A|ŁUKASZ|ÖBERG Á|Peñasco"

keys Enter                           # the candidate again; Alt-F opens the full record
wait_for "Record will be Changed"
keys M-f
wait_for "Identify Verified"
keys C-x
wait_gone "Identify Verified"
keys C-x
wait_for "Register/Modify/Delete a Candidate"
keys Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e names: passed"
