// The current session's candidates: the list "Register/Modify/Delete a Candidate" (VICTIMLIST)
// with the registration form, the full record form (ALLREGVICTIM, every field of the record)
// with its filing items form (FUNKYSTUFF), and the telephone form of the phone list (PHONEUPD).
//
// Every one of them writes the candidate with the session counters in one step, the session
// record read afresh under a hold (candidates/candidate_save.h), and compares with the record
// as it was read: another station's change is refused with "CHANGED BY ANOTHER STATION", while a
// form of this station open on the same record hands what it wrote on. Abandoned, a form nested
// in another leaves the outer form's buffer as it was.
//
// In the full record form the session date and letter are shown, not edited: the working files
// hold only the current session's candidates.
#pragma once
#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::candidates {

// The list, ordered by last name, with a lookup by last name. Ins registers a candidate (an empty
// list opens the registration form at once), Enter changes, Del deletes; Alt-F opens the full
// record of the highlighted candidate; Alt-P switches automatic printing (TOGGLEPRINT) and the
// list shows "Printing Disabled" while it is off. Each time it is drawn it reads the session
// record again, so that the status line counts what other stations registered meanwhile.
void VICTIMLIST(frame::Program& p);
// The full record form on the candidate in HAM, for the request.
frame::Ended ALLREGVICTIM(frame::Program& p, frame::Action request);
// The filing items (Form 610 items, signatures present, review, initials, notes). As a change or
// delete it writes the record; while the outer form adds, it edits the buffer only.
frame::Ended FUNKYSTUFF(frame::Program& p, frame::Action request);
// The telephone form: day and night phone and notes of the candidate in HAM. Alt-D copies the day
// phone to the night phone (DUPDAYFONE), Alt-N the other way (DUPNITEFONE); either saves at once.
frame::Ended PHONEUPD(frame::Program& p, frame::Action request);
void DUPDAYFONE(frame::Program& p);
void DUPNITEFONE(frame::Program& p);

// The filing items' explanations and fields (item flags, signatures present, review, initials,
// notes), on rows 4 to 16 of a form's box, bound to the candidate record c (HAM or VIC).
void filing_item_fields(frame::FormDef& d, store::CandidateRecord& c);
// A row of the lists that show where candidates stand (grading, certificates, forms): last name
// at box column 3, first name at 24, initial at 41, suffix at 43, the call at `call_col`, then
// eight columns on the flags completed, certificate, Form 610, fee paid ("Y"/"N") and verified
// (blank for "Y") two apart, and the sequence number (blank for 0) two after them.
void draw_standing_row(screen::Window& w, int row, const store::CandidateRecord& c, int call_col);

// The layouts, for tests.
[[nodiscard]] frame::BrowseDef candidate_list(frame::Program& p);
[[nodiscard]] frame::FormDef full_record_form(frame::Program& p);
[[nodiscard]] frame::FormDef filing_items_form(frame::Program& p);
[[nodiscard]] frame::FormDef phone_form(frame::Program& p);

}  // namespace koba::candidates
