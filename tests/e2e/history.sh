#!/usr/bin/env bash
# The real koba under tmux: three candidates registered at a session, the session merged, the
# candidate history browsed among forty earlier records and each of the three found with the
# lookup; a history edit corrects the session's counts; once the session is chosen again, its
# history is refused. Usage: history.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
today=$(date +%m/%d/%y | sed 's/^0/ /')

# Forty candidates of an earlier session, BAKER01 to BAKER40: more than a page.
for i in $(seq -w 1 40); do
  echo "INSERT INTO VIC (SesDate, SesLetter, LastName, FirstName, Class, EffClass, NewClass, Completed, CsceState, Req610)
        VALUES (70000, 'A', 'BAKER$i', 'OLD', 'None', 'None', 'None', 'Y', 'N', 'N');"
done | sqlite3 "$data/VICTIMG.DAT"

start_koba "koba-e2e-history-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"
add_todays_session
keys Escape
wait_main_menu

keys Up Enter                        # Session Activities
wait_for "Register Candidate"
keys Down Enter                      # the empty candidate list opens the registration form
register() {                         # last name, first name, street number; element 3A wanted
  wait_for "Record will be Added"
  keys Tab Tab
  keys -l "$1"
  keys Tab Tab
  keys -l "$2"
  keys Tab Tab Tab
  keys -l "$3 main st"
  keys Tab
  keys -l troy
  keys Tab n y Tab 1 2 1 8 0 Tab F6 w C-Enter
  wait_for "$(echo "$1" | tr a-z A-Z)"
}
register adler ann 1
keys IC
register green bob 2
keys IC
register zane cal 3
wait_counts 24 "TOTAL        3  0   0   0   0   3   0   0   0    0   0   0   0   0   0"
keys Escape Escape
wait_main_menu

keys Down Down Enter                 # Post-Session Activities
wait_for "Merge Active Session"
keys End Enter                       # merged; no session is current afterwards
wait_for "merged into the history: 3 candidates"
wait_gone "CAN E1A"
wait_sql VICTIMS.DAT 'SELECT count(*) FROM HAM' "0"   # the working file emptied
keys Enter Escape
wait_main_menu

keys Down Enter                      # Maintenance
wait_for "Full Candidate Database"
keys Enter
wait_for "Complete Candidate Database"
wait_for "Total Candidate Records: 43"
wait_row 5 "║ADLER                ANN                          None     $today A None    ║"
wait_row 16 "║BAKER11              OLD                          None      8/23/92 A None    ║"   # day 70000
keys g r                             # the lookup finds each of them, at the top of the page
wait_for "Lookup Last Name: gr"
wait_row 5 "║GREEN                BOB                          None     $today A None    ║"
keys BSpace BSpace z
wait_for "Lookup Last Name: z"
wait_row 5 "║ZANE                 CAL                          None     $today A None    ║"
keys BSpace a d
wait_for "Lookup Last Name: ad"
wait_row 5 "║ADLER                ANN                          None     $today A None    ║"

# Green passed 3A and is done: the session's counts follow, its unmerged count does not.
keys BSpace BSpace g r Enter
wait_for "Add/Modify/Delete Candidate History Data"
keys p F10 Tab Tab Y C-Enter         # the form starts on 3A, the first element pending
wait_gone "Add/Modify/Delete Candidate History Data"
wait_sql VICTIMG.DAT "SELECT Completed, Elements_5 FROM VIC WHERE LastName = 'GREEN'" "Y|Pass"
wait_sql SESSION.DAT 'SELECT Unmerged, CandCount, DoneCount, ElTaking_5, ElPassed_5 FROM SES' "0|3|1|3|1"
keys Escape Escape
wait_main_menu

# The session chosen again: its candidates are in the working files, and its history is refused.
keys Up Up Enter                     # Pre-Session Activities
wait_for "Define/Select Session"
keys Enter
wait_for "Session List"
keys C-Enter
wait_for "CAN E1A"
keys Escape
wait_main_menu
keys Down Down Enter
wait_for "Full Candidate Database"
keys Enter
wait_for "Complete Candidate Database"
keys z Enter
wait_for "is the current session."
keys Escape Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
[ "$(sql VICTIMG.DAT "SELECT count(*) FROM VIC")" = "43" ] || { echo "history changed"; exit 1; }
echo "e2e history: passed"
