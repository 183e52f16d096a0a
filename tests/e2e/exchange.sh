#!/usr/bin/env bash
# The real koba under tmux: the filing data and the export of the current session from the
# menus, the commands run from a shell while that station works on its session, and an import
# from the menu that asks for another session letter. Usage: exchange.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-exchange-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"
fail() { echo "e2e exchange: $*"; screen; exit 1; }

today=$(date +%m/%d/%y | sed 's/^0/ /')
ymd=$(date +%y%m%d)
wait_for "Version 2.0"
keys Home Down Enter                 # Pre-Session Activities
wait_for "Define/Select Session"
keys Enter                           # the empty session list opens the form to add
wait_for "Create/Modify/Delete Session"
keys C-Enter                         # today, letter A, the configuration's fee of $15.00
wait_for "$today:A"
keys Escape
wait_main_menu
day=$(sql SESSION.DAT 'SELECT Date FROM SES')
sql VICTIMS.DAT "INSERT INTO HAM (SesDate, SesLetter, Attempt, LastName, FirstName, Address, City, State,
  Zip, Class, EffClass, NewClass, CsceState, Verified, Completed, Req610, FeePaid, VeSig1, VeSig2, VeSig3, Item8,
  Item4C, Item4D, Item4E, Item4F, Item6, FccReview, VecInitials, Elements_4, Elements_6) VALUES
  ($day, 'A', 1, 'DOE', 'JANE', 'P.O. Box 12', 'Dover', 'DE', 19901, 'None', 'None', 'Tech', 'P', 'Y', 'Y', 'P', 15,
   'Y', 'Y', 'Y', 'Y', 'N', 'N', 'N', 'N', 'N', 'N', 'VET', 'Pass', ''),
  ($day, 'A', 1, 'JONES', 'ROBERT', '12 HIPPO ST', 'Dover', 'DE', 19904, 'Tech', 'Tech', 'General', 'P', 'Y', 'Y',
   'P', 15, 'Y', 'Y', 'Y', 'Y', 'N', 'N', 'N', 'N', 'N', 'N', 'VET', '', 'Pass')"

keys Home Down Down Enter            # Post-Session Activities
wait_for "Post Session Activities"
keys Home Down Down Down Enter       # FCC Data Generation
wait_until "the filing data" grep -qs "^R01|" "$data/${ymd}A.FCC"
grep -q "|||JONES, ROBERT|12 HIPPO ST||DOVER|DE|19904|" "$data/${ymd}A.FCC" || fail "no filing data"
grep -q "^R01|.*|2|2|0|" "$data/${ymd}A.FCC" || fail "filing counts"
wait_for "Written to ${ymd}A.FCC (1 session: 2 candidates filed,"   # the run's summary names the file
keys Enter Escape
wait_main_menu
keys Home Down Down Down Down Enter  # Import/Export/Sort
wait_for "Import/Export/Sort"
keys Home Down Enter                 # Export Current Session
wait_until "the session file" grep -qs "YYYYNVET" "$data/${ymd}A.KOB"
head -1 "$data/${ymd}A.KOB" | grep -q "Exported session data file, layout 2" || fail "no session file"
grep -q "YYYYNVET   /  /   \$  15.00" "$data/${ymd}A.KOB" || fail "the fee of \$15.00 is not in the file"
wait_for "Written to ${ymd}A.KOB (1 session file)."
keys Enter

# From a shell, while the station works on session A.
out=$("$koba" -C "$data" export "$(date +%F)" A) || fail "export command: $out"
case $out in *"from the working files"*) ;; *) fail "export command: $out" ;; esac
if err=$("$koba" -C "$data" import "${ymd}A.KOB" 2>&1); then fail "a taken session was imported"; fi
case $err in *"exists already; give another letter with --letter"*) ;; *) fail "import command: $err" ;; esac
"$koba" -C "$data" import "${ymd}A.KOB" --letter B >/dev/null || fail "import command with --letter"
"$koba" -C "$data" filing "$(date +%m/%d/%y)" B >/dev/null || fail "filing command"
[ -s "$data/${ymd}B.FCC" ] || fail "no filing data from the command"
[ "$(sql VICTIMS.DAT 'SELECT COUNT(*), MIN(SesLetter) FROM HAM')" = "2|A" ] || fail "working files changed"
[ "$(sql VICTIMG.DAT "SELECT COUNT(*) FROM VIC WHERE SesLetter = 'B'")" = "2" ] || fail "B not in the history"
wait_for "$today:A CAN"              # the station still has its session

# Merged at the station, then imported from the menu: the letter is asked for.
keys Escape
wait_main_menu
keys Home Down Down Enter
wait_for "Post Session Activities"
keys End Enter                       # Merge Active Session
wait_sql VICTIMS.DAT 'SELECT COUNT(*) FROM HAM' 0
wait_gone "$today:A CAN"             # no session is current afterwards
wait_for "merged into the history: 2 candidates"
keys Enter Escape
wait_main_menu
keys Home Down Down Down Down Enter
wait_for "Import/Export/Sort"
keys Home Enter                      # Import A Session
wait_for "Enter Filename:"
keys "${ymd}a" Enter                 # small letters find the file
wait_for "There is already a session for"
keys C Enter
wait_sql SESSION.DAT "SELECT Fee, CandCount, Unmerged FROM SES WHERE Letter = 'C'" "15.0|2|0"
wait_gone "There is already a session for"
wait_for "imported from ${ymd}A.KOB: 2"
keys Enter Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e exchange: passed"
