#!/usr/bin/env bash
# The real koba under tmux: three candidates registered at a session, one filled from the
# history by call sign (with the credits of a pass 100 days ago), one by name, one new; the
# candidate list and the status line count them.
# Usage: registration.sh KOBA_BINARY SUPPLIED_DATA_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$@"
start_koba "koba-e2e-registration-$$" "'$koba' -C '$data'; echo EXIT=\$?; sleep 30"

add_todays_session
keys Escape
wait_main_menu

# The history: Alice Brown (Tech, KB1ABC) passed 1B and 3B 100 days ago; Bob Green, without a
# call sign, passed element 2 30 days ago.
day=$(sql SESSION.DAT 'SELECT Date FROM SES')
sql VICTIMG.DAT "
  INSERT INTO VIC (SesDate, SesLetter, LastName, FirstName, Address, City, State, Zip, Call, Class, EffClass,
                   NewClass, Completed, Elements_2, Elements_6, DayPhone)
    VALUES ($((day - 100)), 'A', 'BROWN', 'ALICE', '12 OAK ST', 'Boston', 'MA', 2101, 'KB1ABC', 'Tech', 'Tech',
            'General', 'Y', 'Pass', 'Pass', 6175551212);
  INSERT INTO VIC (SesDate, SesLetter, LastName, FirstName, Address, City, State, Zip, Call, Class, EffClass,
                   NewClass, Completed, Elements_4)
    VALUES ($((day - 30)), 'A', 'GREEN', 'BOB', '3 ELM ST', 'Salem', 'MA', 1970, '', 'None', 'None', 'None', 'Y',
            'Pass');"

keys Up Enter                        # Session Activities
wait_for "Register Candidate"
keys Down Enter                      # the empty candidate list opens the registration form
wait_for "Record will be Added"
keys k b 1 a b c Enter               # by call sign
wait_for "Please verify class matches that shown on license."
keys Enter
wait_for "12 OAK ST"
keys C-Enter
wait_for "Register/Modify/Delete a Candidate"

keys IC                              # by name: filled when the middle initial is left
wait_for "Record will be Added"
keys Tab Tab g r e e n Tab Tab b o b Enter Enter
wait_for "3 ELM ST"
keys C-Enter
wait_for "GREEN"

keys IC                              # a new candidate; element 3A wanted
wait_for "Record will be Added"
keys Tab Tab l e e Tab Tab n o r a Tab Tab Tab 9 Space p i n e Space r d Tab t r o y Tab n y Tab 1 2 1 8 0
keys Tab F6 w C-Enter                 # the ZIP code left with Tab: the new place is added
wait_for "NORA"

wait_counts 24 "TOTAL        3  0   0   0   0   1   0   0   0    0   0   0   0   0   0"   # credits are not counted as taken
# In last-name order: Brown with the history's call sign and class, none completed, all paid.
wait_row 5 "║BROWN                ALICE              KB1ABC Tech     None     N N N Y      ║"
wait_row 6 "║GREEN                BOB                       None     None     N N N Y      ║"
wait_row 7 "║LEE                  NORA                      None     None     N N N Y      ║"
[ "$(sql SESSION.DAT 'SELECT CandCount, ElTaking_5 FROM SES')" = "3|1" ] ||
  { echo "counts not stored"; sql SESSION.DAT 'SELECT CandCount, ElTaking_5 FROM SES'; exit 1; }
carried=$(sql VICTIMS.DAT "SELECT EffClass, length(Elements_2), length(Elements_6) FROM HAM WHERE LastName = 'BROWN'")
[ "$carried" = "General|8|8" ] || { echo "credits not carried: $carried"; exit 1; }
places=$(sql LOCATION.DAT "SELECT City, State, Zip FROM LOC")
[ "$places" = "Troy|NY|12180" ] || { echo "place not added: $places"; exit 1; }

keys Escape Escape
wait_main_menu
keys End Enter
wait_for "EXIT=0"
echo "e2e registration: passed"
