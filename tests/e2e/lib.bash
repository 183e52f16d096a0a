# Shared by the end-to-end tests: a fresh data folder ($data), a tmux server of its own with
# extended keys, a pane that stays after the program ends, and helpers to read the screen and
# type. Usage: source lib.bash KOBA_BINARY SUPPLIED_DATA_FOLDER; start_koba SOCKET COMMAND
# (Sourced without arguments it leaves $koba, KOBA_DATA and the data folder to the caller.)
e2e_work=$(mktemp -d)
data=$e2e_work/data
e2e_sock=""
cleanup() { if [ -n "$e2e_sock" ]; then tmux -L "$e2e_sock" kill-server 2>/dev/null || true; fi; rm -rf "$e2e_work"; }
trap cleanup EXIT
if [ $# -ge 2 ]; then
  koba=$1
  export KOBA_DATA=$2
  "$koba" init "$data" >/dev/null
fi
export TERM=xterm-256color LC_ALL=C.UTF-8 TZ=UTC

start_koba() {
  e2e_sock=$1
  printf 'set -s extended-keys on\nset -g remain-on-exit on\nset -g default-terminal tmux-256color\n' > "$e2e_work/tmux.conf"
  tmux -L "$e2e_sock" -f "$e2e_work/tmux.conf" new-session -d -s koba -x 80 -y 25 "$2"
}
screen() { tmux -L "$e2e_sock" capture-pane -p -t koba; }
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  screen >&2
  exit 1
}
# Waits until the text is no longer on the screen (at most ten seconds).
wait_gone() {
  for _ in $(seq 1 100); do
    if ! screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "still on the screen: $1" >&2
  screen >&2
  exit 1
}
keys() { tmux -L "$e2e_sock" send-keys -t koba "$@"; sleep 0.15; }
# From the main menu: the first session, today with letter A and the configuration's values (the
# empty session list opens the form to add); ends with its form saved and the status line shown.
add_todays_session() {
  wait_for "Version 2.0"
  keys Down Enter                    # Pre-Session Activities
  wait_for "Define/Select Session"
  keys Enter                         # the empty session list opens the form to add
  wait_for "Create/Modify/Delete Session"
  keys C-Enter                       # today, letter A
  wait_for "CAN E1A E1B E1C E2- E3A E3B E4A E4B"
}
