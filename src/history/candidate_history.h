// The candidate history VICTIMG.DAT as the operator browses and corrects it: the list "Complete
// Candidate Database" (GLOVICTIMS), the history record form "Add/Modify/Delete Candidate History
// Data" (GLOVICTIM) and its companion form for the Form 610 and filing fields (GLOBALFUNKY).
//
// The list shows every history record by last name, with a lookup by last name and the number of
// records, counted when the list opens and again after each form.
//
// The form edits every field of the record. Element values take the history's entry check (a
// CSCE date of any age, no code slots); arriving on the element row skips what the record's held
// class covers. The effective and new classes are edited, not worked out. Its save writes the
// record and corrects the counters of the session the record names in one step (a record moved to
// another session leaves the counts of the first and joins those of the second); the current
// session stays current, its counts and every session's unmerged count untouched.
//
// The session loaded in the working files (this station's current session, or the one the
// working files hold) is refused: its merge would replace its history from the working files and
// lose the edit. Its records are neither changed nor deleted here, and no record is added to it
// or moved into or out of it; the operator is told to use Register Candidate.
//
// The companion form edits the buffer only and hands its fields to the history record form, which
// writes the record once; abandoned, it leaves the buffer as it found it.
#pragma once
#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::history {

void GLOVICTIMS(frame::Program& p);
// The form on the history record in VIC, for the request (Add, Change, Delete).
frame::Ended GLOVICTIM(frame::Program& p, frame::Action request);
// The companion form on the history record in VIC, nested in GLOVICTIM (Alt-M): it edits the
// buffer only, which the history form saves; abandoned, what it typed is given up.
frame::Ended GLOBALFUNKY(frame::Program& p, frame::Action request);

// What a cleared record needs before it is added to the history: "None" for the classes, "N" for
// completion, certificate, Form 610, items and review, "Y" for verified, item 8 and the
// signatures, "VET" for the initials, attempt 1. Fields already given are kept.
void prepare_history_record(store::CandidateRecord& c);

// The layouts, for tests.
[[nodiscard]] frame::BrowseDef history_list(frame::Program& p);
[[nodiscard]] frame::FormDef history_form(frame::Program& p);
[[nodiscard]] frame::FormDef history_items_form(store::CandidateRecord& c);

}  // namespace koba::history
