#!/usr/bin/env bash
# The real koba under tmux: two candidates completed with automatic printing of certificates
# on, to the file port CSCE.TXT; the file holds both certificates, 33 lines each, and both are
# marked printed. Then the certificate list shows them printed and the CSCE-like data listing.
# Usage: certificates.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
sql DEFAULTS.DAT "UPDATE DEF SET AutoPrintCsce = 'Y', PrintEnabled = 'Y', PortCsce = 'CSCE.TXT'"
start_koba "koba-e2e-certificates-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

add_todays_session
keys Escape
wait_main_menu

day=$(sql SESSION.DAT 'SELECT Date FROM SES')
sql SESSION.DAT "UPDATE SES SET City = 'SPRINGFIELD', State = 'IL'"
sql VEINFO.DAT "INSERT INTO VES (LastName, FirstName, Call, Class) VALUES ('ALPHA', 'ANN', 'K1AAA', 'Extra');"
sql ATTVE.DAT "INSERT INTO ATT (Call, Class, SesDate, SesLetter) VALUES ('K1AAA', 'Extra', $day, 'A');"
for last in ADAMS BAKER; do
  sql VICTIMS.DAT "INSERT INTO HAM (SesDate, SesLetter, Attempt, LastName, FirstName, Class, EffClass,
      NewClass, CsceState, Verified, Completed, Req610, FeePaid, Address, City, State, Zip, Elements_4, Elements_5,
      VecInitials)
    VALUES ($day, 'A', 1, '$last', 'PAT', 'None', 'None', 'None', 'N', 'Y', 'N', 'N', 15, '1 MAIN ST', 'Dover', 'DE',
      19901, 'Wants', 'Wants', 'VET');"
done

keys Up Enter                        # Session Activities
wait_for "Update Candidate Status"
keys Enter
wait_for "Alt-A Toggles All/Pending"
for told in "Written to CSCE.TXT (1 page)" "Added to CSCE.TXT (1 page)"; do
  keys Enter
  wait_for "Record will be Changed"
  keys p Enter p M-d
  wait_for "New Class : Tech"
  keys k 1 a a a C-Enter               # signed; completed, the certificate printed
  wait_for "$told"                     # where the certificate went
  keys Enter
  wait_gone "$told"
done
wait_for "Alt-A Toggles All/Pending"
wait_gone "║ ADAMS "
wait_gone "║ BAKER "
wait_for "PEND CSCE:  0  610:   2"       # (the candidates came in uncounted: only these counts tell)

lines=$(wc -l < "$data/CSCE.TXT")
[ "$lines" = 66 ] || { echo "CSCE.TXT has $lines lines"; exit 1; }
# Line 20 of each certificate: the name at column 4, the second signer's column empty.
[ "$(sed -n 20p "$data/CSCE.TXT")" = "$(printf '   PAT ADAMS                           NONE\r')" ] ||
  { echo "first certificate:"; sed -n 20p "$data/CSCE.TXT" | cat -A; exit 1; }
[ "$(sed -n 53p "$data/CSCE.TXT")" = "$(printf '   PAT BAKER                           NONE\r')" ] ||
  { echo "second certificate:"; sed -n 53p "$data/CSCE.TXT" | cat -A; exit 1; }
[ "$(sed -n 18p "$data/CSCE.TXT")" = "$(printf '%71sK1AAA\r' '')" ] || { echo "signer:"; sed -n 18p "$data/CSCE.TXT" | cat -A; exit 1; }
states=$(sql VICTIMS.DAT "SELECT group_concat(CsceState || Req610, ',') FROM HAM")
[ "$states" = "PY,PY" ] || { echo "states: $states"; exit 1; }

keys Escape
wait_gone "Alt-A Toggles All/Pending"
keys Down Down Down Down Down Enter  # Print CSCE's and 610's
wait_for "Print/Display CSCE's and 610's"
keys Enter                           # CSCE Display/Print: nothing due, so all are shown
wait_for "No Candidates Available"
keys Enter
wait_for "All Candidates"
# Completed, printed, a Form 610 due, paid, verified (blank).
wait_row 6 "$(at 6 '║ ADAMS                PAT                             Y P Y Y       ║')"
wait_row 7 "$(at 6 '║ BAKER                PAT                             Y P Y Y       ║')"
keys Enter                           # the certificate on screen
wait_for "CERTIFICATE OF SUCCESSFUL COMPLETION OF EXAMINATION"
wait_for "SPRINGFIELD, IL"
keys Escape
wait_for "Display/Print CSCE information"
keys Escape
wait_gone "Display/Print CSCE information"
keys Down Down Down Down Enter       # FCC-610 Display/Print: both due
wait_for "Display/Print FCC Form 610 information"
wait_for "Total:   2"
keys M-p                             # Adams's form printed
wait_for "Written to FCC610.TXT (1 page)"
keys Enter
wait_for "Total:   1"
wait_output "52 $data/FCC610.TXT" wc -l "$data/FCC610.TXT"   # one form
keys Escape Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e certificates: passed"
