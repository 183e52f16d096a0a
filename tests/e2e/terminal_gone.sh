#!/usr/bin/env bash
# The real koba under tmux ends when its terminal goes away: on a hang-up signal (the terminal
# restored, the open form not written), and when its pane is killed while hang-up signals are
# blocked (the end of input alone must end it: no process left spinning).
# Usage: terminal_gone.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
station_pid() { sql KOBA.CTL 'SELECT pid FROM stations'; }
state() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1; }   # R, S, Z ...
ended() { local st; st=$(state "$1"); [ -z "$st" ] || [ "$st" = Z ]; }
# Waits for the process to end; fails (and kills it) when it does not.
wait_ended() {
  poll ended "$1" && return 0
  echo "koba (pid $1) still runs after its terminal went away (state $(state "$1"))"
  kill -9 "$1"
  exit 1
}
# The station signed off: its row in the control file is gone (it ended cleanly).
signed_off() {
  [ "$(sql KOBA.CTL "SELECT count(*) FROM stations WHERE pid = $1")" = 0 ] ||
    { echo "koba (pid $1) ended without signing off: its station is still registered"; exit 1; }
}
open_session_form() {
  wait_for "Version 2.0"
  keys Down Enter
  wait_for "Define/Select Session"
  keys Enter                           # the empty session list opens the form to add
  wait_for "Create/Modify/Delete Session"
  keys -l "Hall"                       # typing that is never completed
  wait_until "the typing to be taken" keys_taken
}

# A hang-up signal while a form is open.
start_koba "koba-e2e-gone-$$" \
  "'$koba' -C '$data'; echo \"EXIT=\$?\"; stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' ' '; echo; sleep 30"
open_session_form
pid=$(station_pid)
kill -HUP "$pid"
wait_for "EXIT="
wait_ended "$pid"
out=$(screen)
code=$(echo "$out" | grep -o "EXIT=[0-9]*" | head -1 | cut -d= -f2)
[ "$code" -lt 128 ] || { echo "koba died of a signal (exit $code)"; exit 1; }
signed_off "$pid"
echo "$out" | grep -q "icanon echo" || { echo "terminal not restored:"; echo "$out"; exit 1; }
[ "$(sql SESSION.DAT 'SELECT count(*) FROM SES')" = 0 ] || { echo "the open form was written"; exit 1; }
tmux -L "$e2e_sock" kill-server

# The pane killed while hang-up signals are blocked (so only the end of input tells).
start_koba "koba-e2e-gone2-$$" \
  "exec perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)) or die; exec {\$ARGV[0]} @ARGV or die' '$koba' -C '$data'"
open_session_form
pid=$(station_pid)
grep -q '^SigBlk:.*[13579bdf]$' "/proc/$pid/status" || { echo "the hang-up signal is not blocked in koba"; exit 1; }
tmux -L "$e2e_sock" kill-pane -t koba
wait_ended "$pid"
signed_off "$pid"
echo "e2e terminal gone: passed"
