// The graders' table: the list "Update Candidate Status" (UPDATELIST) and its form (UPDATESTAT).
//
// The list shows the current session's candidates in last-name order, those not yet completed
// or all of them (Alt-A, TOGGLEALL: "All Candidates"), with a lookup by last name. Enter opens
// the form on the highlighted candidate; Ins registers a new one; Alt-F opens the full record;
// Alt-P switches automatic printing ("Printing Disabled" while it is off). An empty list opens
// the form to add, which says "No Candidates Available" and switches the list to all.
//
// The form takes the results element by element (the entry checks, the effective class), the
// completion flag (leaving it completes the candidate: the class earned, the forms due, the
// refund question) and the signers (checked against the examiners at the session: a General or
// Advanced examiner may not sign for a pass beyond 1A, 2 and 3A). It does not open for a
// candidate not yet verified (message 11). Keys: F2 to F9 the elements, F10 the completion flag;
// Alt-D Done; Alt-R re-register; Alt-V the certificate signers copied to the Form 610 ones.
// Every save is one step: the candidate, a new attempt after a re-registration, the session
// counters and the signers the session remembers; the automatic printing follows it.
#pragma once
#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::grading {

void UPDATELIST(frame::Program& p);
// The form on the candidate in HAM, as a change; message 4 for any other request.
frame::Ended UPDATESTAT(frame::Program& p, frame::Action request);
// Flips the list between the candidates not yet completed and all of them.
void TOGGLEALL(frame::Program& p);

// The layouts, for tests.
[[nodiscard]] frame::BrowseDef update_list(frame::Program& p);
[[nodiscard]] frame::FormDef update_form(frame::Program& p);

}  // namespace koba::grading
