// The warning before a session's working data is given up (LOSSOFDATA): shown when another
// session is chosen, or the current one cleared or deleted, while the working data is not
// safely in the history (SES:Unmerged not 0). Only Ctrl-Enter continues.
#pragma once
#include "frame/program.h"

namespace koba::history {

// Shows the warning for the session record given; true when the operator continues with
// Ctrl-Enter (gAction is then 0), false for every other way out.
[[nodiscard]] bool LOSSOFDATA(frame::Program& p, const store::SessionRecord& session);

}  // namespace koba::history
