// Side functions of the candidate forms that change a candidate's standing at the session: the
// no-code shortcut and un-completing a completed candidate. Both work on the candidate in HAM;
// the calling form then saves at once, and the session counters follow when it saves.
#pragma once
#include "frame/program.h"

namespace koba::candidates {

// Elements 2 and 3A, where blank, become "Wants" (a candidate for the written elements only);
// gNewEl follows the record.
void NOCODER(frame::Program& p);

// A completed candidate becomes not completed, with no certificate or Form 610 due: message 24
// names them; true, the form is to save. Nothing happens to a candidate who is not completed
// (false). The new class goes when the record is saved.
[[nodiscard]] bool REINCARNATE(frame::Program& p);

}  // namespace koba::candidates
