#!/usr/bin/env bash
# The real koba under tmux: a session is added (and so chosen), shown on the status line, then
# cleared from the maintenance menu. Usage: session.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-session-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

today=$(date +%m/%d/%y | sed 's/^0/ /')
add_todays_session
wait_for "$today:A"
keys Escape
keys Down Down Enter                 # Maintenance
wait_for "Maintenance Functions"
keys End Enter                       # Clear Current Session
wait_gone "CAN E1A"                  # the status line cleared (in its own time on a busy machine)
keys Escape
keys End Enter
wait_for "EXIT=0"
[ "$(sqlite3 "$data/SESSION.DAT" 'SELECT Letter, Unmerged FROM SES')" = "A|-1" ] || { echo "session not stored"; exit 1; }
echo "e2e session: passed"
