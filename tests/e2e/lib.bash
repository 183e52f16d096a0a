# Shared by the end-to-end tests: a fresh data folder ($data), a tmux server of its own with
# extended keys, a pane that stays after the program ends, and helpers to read the screen, type
# and wait. Usage: source lib.bash KOBA_BINARY SUPPLIED_DATA_FOLDER; start_koba SOCKET COMMAND
# (Sourced without arguments it leaves $koba, KOBA_DATA and the data folder to the caller.)
#
# Keys go to the program at once, typed ahead as a quick operator types them; a script then waits
# for what they do: on the screen (wait_for, wait_gone, whole rows with wait_row and wait_counts)
# or in the files (wait_sql, wait_until), each for at most $e2e_timeout seconds, never for a fixed
# time. Two things want a wait between keys: an Esc followed at once by a letter is an
# Alt-letter, and a print under way takes the keys typed meanwhile as asking it to stop.
e2e_work=$(mktemp -d)
data=$e2e_work/data
e2e_sock=""
e2e_timeout=${E2E_TIMEOUT:-30}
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
# Row N (1 to 25) of the screen as shown, without its trailing blanks (tmux drops them).
row() { screen | sed -n "${1}p"; }
# TEXT as a row shows it from column COLUMN on: at 20 "║ Boston" is 19 blanks and the text.
at() { printf '%*s%s' $(($1 - 1)) '' "$2"; }
keys() { tmux -L "$e2e_sock" send-keys -t koba "$@"; }
# A query or change of data file FILE (DEFAULTS.DAT ...), waiting while a station writes it.
sql() { sqlite3 -cmd ".timeout 5000" "$data/$1" "$2"; }

# Runs COMMAND... until it succeeds; false when $e2e_timeout seconds pass first.
poll() {
  local deadline=$((SECONDS + e2e_timeout))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
e2e_fail() { echo "$1" >&2; screen >&2; exit 1; }
on_screen() { screen | grep -qF -- "$1"; }
not_on_screen() { ! on_screen "$1"; }
# Row N of the status line (23 to 25) up to the date, time and station on its right.
counts() {
  local r
  r=$(row "$1")
  r=${r:0:72}
  echo "${r%"${r##*[! ]}"}"
}
# The program has taken every key sent to it, for keys that change nothing on the screen: its
# terminal holds no input (FIONREAD) and it waits in poll for more.
keys_taken() {
  local pid tty
  pid=$(sql KOBA.CTL 'SELECT pid FROM stations')
  tty=$(tmux -L "$e2e_sock" display -p -t koba '#{pane_tty}')
  perl -e 'open(my $t, "<", $ARGV[0]) or die; my $n = pack("i", 0); ioctl($t, 0x541B, $n) or die; exit unpack("i", $n) != 0' "$tty" &&
    grep -qE 'poll|select' "/proc/$pid/wchan"
}
output_is() {
  local expected=$1
  shift
  [ "$("$@" 2>/dev/null)" = "$expected" ]
}

# The waits: each fails the test, saying what it waited for and showing the screen.
wait_for() { poll on_screen "$1" || e2e_fail "timed out waiting for \"$1\" on the screen"; }
wait_gone() { poll not_on_screen "$1" || e2e_fail "timed out waiting for \"$1\" to leave the screen"; }
# COMMAND... prints EXPECTED.
wait_output() {
  local expected=$1
  shift
  poll output_is "$expected" "$@" ||
    e2e_fail "$(printf '%s\nwanted: [%s]\nfound:  [%s]' "$*" "$expected" "$("$@" 2>&1)")"
}
# Row N reads TEXT from its first column to its last character.
wait_row() { wait_output "$2" row "$1"; }
# Row N of the status line reads TEXT up to the date and time on its right.
wait_counts() { wait_output "$2" counts "$1"; }
# The query of data file FILE answers EXPECTED.
wait_sql() { wait_output "$3" sql "$1" "$2"; }
# COMMAND... succeeds; WHAT names it.
wait_until() {
  local what=$1
  shift
  poll "$@" || e2e_fail "timed out waiting for $what"
}

# The main menu is shown with nothing over it.
wait_main_menu() { wait_row 20 "$(at 20 '║ Enter to Select    Control-ESC to Exit ║')"; }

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
