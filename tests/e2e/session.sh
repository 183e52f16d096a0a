#!/usr/bin/env bash
# The real koba under tmux: a session is added (and so chosen), shown on the status line, then
# cleared from the maintenance menu. Usage: session.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
koba=$1
export KOBA_DATA=$2
work=$(mktemp -d)
sock="koba-e2e-session-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export TERM=xterm-256color LC_ALL=C.UTF-8 TZ=UTC

"$koba" init "$work/data" >/dev/null
printf 'set -s extended-keys on\nset -g remain-on-exit on\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"
tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s koba -x 80 -y 25 "'$koba' -C '$work/data'; echo EXIT=\$?; sleep 30"

screen() { tmux -L "$sock" capture-pane -p -t koba; }
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  screen >&2
  exit 1
}
keys() { tmux -L "$sock" send-keys -t koba "$@"; sleep 0.15; }

today=$(date +%m/%d/%y | sed 's/^0/ /')
wait_for "Version 2.0"
keys Down Enter                      # Pre-Session Activities
wait_for "Define/Select Session"
keys Enter                           # the session list: empty, so the form opens to add
wait_for "Create/Modify/Delete Session"
keys C-Enter                         # today's date, letter A, the configuration's values
wait_for "CAN E1A E1B E1C E2- E3A E3B E4A E4B"
wait_for "$today:A"
keys Escape
keys Down Down Enter                 # Maintenance
wait_for "Maintenance Functions"
keys End Enter                       # Clear Current Session
sleep 0.3
if screen | grep -qF "CAN E1A"; then echo "status line not cleared"; screen; exit 1; fi
keys Escape
keys End Enter
wait_for "EXIT=0"
[ "$(sqlite3 "$work/data/SESSION.DAT" 'SELECT Letter, Unmerged FROM SES')" = "A|-1" ] || { echo "session not stored"; exit 1; }
echo "e2e session: passed"
