#!/usr/bin/env bash
# The real koba under tmux (extended-keys on) in a fresh data folder: the main menu appears, a
# place is added through Ctrl-Enter, the program leaves through " Exit " and the terminal is
# restored. Usage: first_run.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
koba=$1
export KOBA_DATA=$2
work=$(mktemp -d)
sock="koba-e2e-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export TERM=xterm-256color LC_ALL=C.UTF-8 TZ=UTC

"$koba" init "$work/data" >/dev/null
cat > "$work/tmux.conf" <<'CONF'
set -s extended-keys on
set -g remain-on-exit on
set -g default-terminal tmux-256color
CONF
tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s koba -x 80 -y 25 \
  "'$koba' -C '$work/data'; echo \"EXIT=\$?\"; stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' ' '; echo; sleep 30"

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

wait_for "Version 2.0    ( 4/08/95)"
wait_for "Enter to Select    Control-ESC to Exit"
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
wait_for "Boston                MA  02101"
keys Escape
keys Escape
wait_for "Version 2.0"
keys End Enter
wait_for "EXIT=0"
out=$(screen)
echo "$out" | grep -q "icanon echo" || { echo "terminal not restored:"; echo "$out"; exit 1; }
[ -z "$(echo "$out" | sed -n '23,25p' | tr -d ' ')" ] || { echo "rows 23 to 25 are not blank:"; echo "$out"; exit 1; }
[ "$(sqlite3 "$work/data/LOCATION.DAT" 'SELECT City, State, Zip FROM LOC')" = "Boston|MA|2101" ] || {
  echo "the place was not stored"; exit 1; }
echo "e2e first run: passed"
