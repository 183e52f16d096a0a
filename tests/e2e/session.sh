#!/usr/bin/env bash
# The real koba under tmux: a session is added (and so chosen), shown on the status line, then
# cleared from the maintenance menu. Usage: session.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-session-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

today=$(date +%m/%d/%y | sed 's/^0/ /')
add_todays_session
wait_counts 23 "$today:A CAN E1A E1B E1C E2- E3A E3B E4A E4B NOV TEC TPL GEN ADV EXT"
wait_counts 24 "TOTAL        0  0   0   0   0   0   0   0   0    0   0   0   0   0   0"
wait_counts 25 "REMAINING    0  0   0   0   0   0   0   0   0  PEND CSCE:  0  610:   0"
keys Escape
keys Down Down Enter                 # Maintenance
wait_for "Maintenance Functions"
keys End Enter                       # Clear Current Session
for r in 23 24 25; do wait_counts $r ""; done   # the status line cleared, the clock stays
keys Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
[ "$(sql SESSION.DAT 'SELECT Letter, Unmerged FROM SES')" = "A|-1" ] || { echo "session not stored"; exit 1; }
echo "e2e session: passed"
