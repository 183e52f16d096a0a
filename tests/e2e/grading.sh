#!/usr/bin/env bash
# The real koba under tmux: three candidates graded at a session. Adams passes 2 and 3A (Tech),
# Clark passes 2 alone and keeps the fee (owed a refund), Baker fails 3B and is re-registered;
# the status line counts them and the refund list shows Clark.
# Usage: grading.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-grading-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

add_todays_session
keys Escape
wait_main_menu

# Two examiners at the session, three candidates registered (counted by the recount below).
day=$(sql SESSION.DAT 'SELECT Date FROM SES')
sql VEINFO.DAT "INSERT INTO VES (LastName, FirstName, Call, Class)
  VALUES ('ALPHA', 'ANN', 'K1AAA', 'Extra'), ('GAMMA', 'GUS', 'W1GGG', 'General');"
sql ATTVE.DAT "INSERT INTO ATT (Call, Class, SesDate, SesLetter)
  VALUES ('K1AAA', 'Extra', $day, 'A'), ('W1GGG', 'General', $day, 'A');"
for c in "ADAMS|ALICE||None|Wants|Wants|" "BAKER|BOB|KB1XYZ|Tech|||Wants" "CLARK|CAROL||None|Wants||"; do
  IFS='|' read -r last first call cls e2 e3a e3b <<< "$c"
  sql VICTIMS.DAT "INSERT INTO HAM (SesDate, SesLetter, Attempt, LastName, FirstName, Call, Class,
      EffClass, NewClass, CsceState, Verified, Completed, Req610, FeePaid, Address, City, State, Zip, Elements_4,
      Elements_5, Elements_6, VecInitials)
    VALUES ($day, 'A', 1, '$last', '$first', '$call', '$cls', '$cls', 'None', 'N', 'Y', 'N', 'N', 15, '1 MAIN ST',
      'Dover', 'DE', 19901, '$e2', '$e3a', '$e3b', 'VET');"
done

keys Up Enter                        # Session Activities
wait_for "Update Candidate Status"
keys Down Down Down Down Enter       # Miscellaneous Stuff
wait_for "Recompute Session Counts"
keys Down Down Down Enter
wait_counts 24 "TOTAL        3  0   0   0   2   1   1   0   0    0   0   0   0   0   0"
wait_counts 25 "REMAINING    3  0   0   0   2   1   1   0   0  PEND CSCE:  0  610:   0"
wait_for "recounted: 3 candidates, 0 completed"   # the recount's summary
keys Enter Escape
wait_gone "Recompute Session Counts"
keys Up Up Up Up Enter               # Update Candidate Status
wait_for "Alt-A Toggles All/Pending"

keys Enter                           # Adams: passes 2 and 3A, Done, signed by the General examiner
wait_for "Record will be Changed"
keys p Enter p M-d
wait_for "New Class : Tech"
keys w 1 g g g Enter Enter Enter M-v C-Enter
wait_for "Alt-A Toggles All/Pending"
wait_counts 24 "TOTAL        3  0   0   0   2   1   1   0   0    0   1   0   0   0   0"
wait_counts 25 "REMAINING    2  0   0   0   1   0   1   0   0  PEND CSCE:  1  610:   1"
# Adams is no longer pending: Baker at the top; not completed, nothing printed or due, paid, verified.
wait_row 6 "$(at 5 '║ BAKER                BOB                      KB1XYZ  N N N Y       ║')"
wait_row 7 "$(at 5 '║ CLARK                CAROL                            N N N Y       ║')"
keys Enter                           # Baker: fails 3B and is re-registered
wait_for "Record will be Changed"
keys f M-r
wait_for "Has been re-registered."
keys Enter
wait_for "Alt-A Toggles All/Pending"
wait_counts 24 "TOTAL        4  0   0   0   2   1   2   0   0    0   1   0   0   0   0"

keys Down Enter                      # Clark: passes 2 alone and keeps the fee
wait_for "CAROL"
keys p M-d
wait_for "The session fee must be refunded."
keys Escape
wait_gone "The session fee must be refunded."
keys k 1 a a a Enter Enter Enter
wait_for "Alt-A Toggles All/Pending"
wait_counts 25 "REMAINING    1  0   0   0   0   0   1   0   0  PEND CSCE:  2  610:   1"
keys M-a
wait_for "All Candidates"
# Baker's finished attempt and the new one, which owes its own fee; Clark's certificate is due.
wait_row 6 "$(at 5 '║ ADAMS                ALICE                            Y Y Y Y       ║')"
wait_row 7 "$(at 5 '║ BAKER                BOB                      KB1XYZ  Y N N Y       ║')"
wait_row 8 "$(at 5 '║ BAKER                BOB                      KB1XYZ  N N N N       ║')"
wait_row 9 "$(at 5 '║ CLARK                CAROL                            Y Y N Y       ║')"

counts=$(sql SESSION.DAT 'SELECT CandCount, DoneCount, NewTech, PendCsce, Pend610, CsceVE1, VE610_1 FROM SES')
[ "$counts" = "4|3|1|2|1|K1AAA|W1GGG" ] || { echo "session counts: $counts"; exit 1; }
attempts=$(sql VICTIMS.DAT "SELECT Attempt || Completed || Elements_6 || FeePaid FROM HAM WHERE LastName = 'BAKER' ORDER BY Attempt")
[ "$attempts" = "$(printf '1YFail15.0\n2NWants0.0')" ] || { echo "Baker's attempts: $attempts"; exit 1; }

keys Escape
wait_gone "Alt-A Toggles All/Pending"
keys Down Down Down Down Down Down Enter  # Candidates Owed Refunds
wait_for "Total Candidate Owed Refunds:   1"
wait_row 6 "$(at 2 '║ CLARK                CAROL                          $15.00  Y Y N Y       ║')"
keys M-p
wait_for "REPORTS.TXT (1 page)"        # the notice of where the list went
keys Enter
wait_gone "REPORTS.TXT (1 page)"
wait_until "the refund list" grep -qs "    Owed: \$15.00" "$data/REPORTS.TXT"

keys Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e grading: passed"
