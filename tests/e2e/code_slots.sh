#!/usr/bin/env bash
# The real koba under tmux: a session with one code slot is added, the slot is kept open on the
# Open/Close Code Slots screen, a candidate arrives in the working files from outside, and
# Recompute Session Counts (with the real sort program) counts it on the status line.
# Usage: code_slots.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-slots-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

wait_for "Version 2.0"
keys Down Enter                      # Pre-Session Activities
wait_for "Define/Select Session"
keys Enter                           # the empty session list opens the form to add
wait_for "Create/Modify/Delete Session"
for _ in $(seq 1 18); do keys Tab; done
keys 1 Enter                         # one code slot
keys 12:00 Enter Enter 4 Enter       # its time, speed (20) and capacity; the form is saved
wait_for "CAN E1A E1B E1C E2- E3A E3B E4A E4B"
keys Escape
keys Up Enter                        # Session Activities (from Pre-Session Activities)
wait_for "Miscellaneous Stuff"
keys Down Down Down Down Enter
wait_for "Miscellaneous Functions"
keys End Enter                       # Open/Close Code Slots
wait_row 8 "$(at 6 '║  #   Time WPM Max Cur  Status      #   Time WPM Max Cur  Status   ║')"
wait_row 9 "$(at 6 '║  1) 12:00  20   4   0  O           2)         0   0   0  C        ║')"
keys K                               # kept
wait_row 9 "$(at 6 '║  1) 12:00  20   4   0  K           2)         0   0   0  C        ║')"
keys Enter                           # Enter on the last slot saves
wait_sql SESSION.DAT 'SELECT SlotStatus_1 FROM SES' K
wait_gone "Time WPM Max Cur"           # back in Miscellaneous Functions

day=$(sql SESSION.DAT 'SELECT Date FROM SES')
sql VICTIMS.DAT "INSERT INTO HAM (SesDate, SesLetter, LastName, Completed, NewClass, Elements_3, Elements_4)
                 VALUES ($day, 'A', 'LEE', 'N', 'None', 'Wants', 'Pass')"
keys Up Enter                        # Recompute Session Counts
wait_counts 24 "TOTAL        1  0   0   1   1   0   0   0   0    0   0   0   0   0   0"
wait_counts 25 "REMAINING    1  0   0   1   0   0   0   0   0  PEND CSCE:  0  610:   0"
[ "$(sql SESSION.DAT 'SELECT CandCount, SlotAssigned_1 FROM SES')" = "1|1" ] ||
  { echo "counts not stored"; sql SESSION.DAT 'SELECT CandCount, SlotAssigned_1 FROM SES'; exit 1; }
wait_for "recounted: 1 candidate, 0 completed"   # the recount's summary
keys Enter Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e code slots: passed"
