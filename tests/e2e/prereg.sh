#!/usr/bin/env bash
# The real koba under tmux: a web form's CSV file of pre-registered candidates read through
# " Pre-Registration File " into a session a week ahead; the report on the screen and beside the
# file, the candidate stored with its FRN and e-mail address and counted on the status line, and
# a second reading that adds nobody twice.
# Usage: prereg.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-prereg-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

printf '%s\r\n' \
  'Timestamp,Last Name,First Name,Call Sign,License Class,Address,City,State,Zip Code,Exam,FRN,E-mail Address' \
  '2027/01/02 10:00,Muñoz,Ana,,,"12 Main St, Apt 4",Dover,DE,19901,Technician,0012345678,ana@example.org' \
  '2027/01/02 11:30,Smith,John,K1,Technician,1 Elm St,Dover,DE,19901,"3A, 3B",,' > "$data/signups.csv"

wait_for "Version 2.0"
keys Down Enter                      # Pre-Session Activities
wait_for "Define/Select Session"
keys Enter                           # the empty session list opens the form to add
wait_for "Create/Modify/Delete Session"
week=$(date -d '+7 days' +%m%d%y)
keys -l "$week"
keys Enter C-Enter                   # a week from today, letter A
wait_for "CAN E1A E1B E1C E2- E3A E3B E4A E4B"
keys Escape
wait_main_menu

read_file() {
  keys Home Enter                    # Session Activities
  wait_for "Pre-Registration File"
  keys Down Down Enter
  wait_for "CSV file:"
  keys -l "signups.csv"
  keys Enter
  wait_for "Pre-Registration Report"
}
read_file
wait_for "line 3 SMITH JOHN: call sign K1 is not valid; element 3A is covered by"
wait_for "line 2 MUÑOZ ANA: Dover DE 19901 added to the known places"
wait_for "1 added, 0 skipped as present, 1 refused."
wait_for "The report is in signups-report.txt."
wait_counts 24 "TOTAL        1  0   0   0   1   1   0   0   0    0   0   0   0   0   0"
grep -q "^line 3 SMITH JOHN: call sign K1 is not valid" "$data/signups-report.txt" || { echo "no report file"; exit 1; }
stored=$(sql VICTIMS.DAT "SELECT LastName GLOB 'MU*OZ', FirstName, FRN, Email, Verified, Elements_4, Elements_5 FROM HAM")
[ "$stored" = "1|ANA|0012345678|ana@example.org|N|Wants|Wants" ] || { echo "stored: $stored"; exit 1; }
keys Escape
wait_gone "Pre-Registration Report"
keys Escape Escape
wait_main_menu

read_file                            # again: nobody is added twice
wait_for "0 added, 1 skipped as present, 1 refused."
keys Escape
wait_gone "Pre-Registration Report"
[ "$(sql VICTIMS.DAT 'SELECT count(*) FROM HAM')" = "1" ] || { echo "added twice"; exit 1; }

keys Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e prereg: passed"
