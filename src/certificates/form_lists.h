// The menu " Print CSCE's and 610's " (CSCE610RPTS) and what it opens: the certificate list
// (SHOWCSCELIST) and the Form 610 list (SHOW610LIST), each with its view on screen (SHOWCSCE,
// SHOW610), the test prints, the alignment pages of the two stocks and the "CSCE-like data"
// listing.
//
// Each list opens on the completed candidates whose form is due; Alt-A (TOGGLECSCE, TOGGLE610)
// shows every candidate ("All Candidates") and back. An empty list says "No Candidates
// Available" and shows every candidate. Enter shows the highlighted candidate's form as it will
// print; Alt-P prints it (whatever the automatic printing switch says; "Printing Disabled" shows
// while it is off); Alt-F opens the full record. Ins and Del beep.
//
// The views leave the status rows to themselves while they are up (gCsceShown, g610Shown).
// Esc leaves a view; Enter ends it as a change form does, without a change.
#pragma once
#include "frame/browse.h"
#include "frame/program.h"

namespace koba::certificates {

void CSCE610RPTS(frame::Program& p);

void SHOWCSCELIST(frame::Program& p);
void SHOW610LIST(frame::Program& p);
// The views of the candidate in HAM, as a change (message 4 for any other request); Done when
// ended with Enter.
frame::Ended SHOWCSCE(frame::Program& p, frame::Action request);
frame::Ended SHOW610(frame::Program& p, frame::Action request);
void TOGGLECSCE(frame::Program& p);
void TOGGLE610(frame::Program& p);

// The layouts, for tests.
[[nodiscard]] frame::BrowseDef certificate_list(frame::Program& p);
[[nodiscard]] frame::BrowseDef form610_list(frame::Program& p);

}  // namespace koba::certificates
