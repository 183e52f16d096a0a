// What the roster and the test session report do before they print: the session's counts are
// recounted from its candidates, and the session record is read afresh, so that the documents
// show the counts as they stand, also after another station's changes.
#pragma once
#include <functional>
#include <string_view>

#include "frame/program.h"

namespace koba::reports {

// Recounts the current session's counters from its candidates (Recompute Session Counts: the
// sort program checks the working files first).
void recount_before_printing(frame::Program& p);

// How the menu items print a report of the current session: a window saying `please_wait` while
// it runs, the recount, the session record read afresh, the report printer (SETDEVICE
// "REPORTS"), then `print`.
void run_report(frame::Program& p, std::string_view please_wait, const std::function<void(frame::Program&)>& print);

}  // namespace koba::reports
