// The status line on rows 23 to 25 and its once-a-second duties: the current session's counts,
// the date, time and free memory, closing code slots whose time has passed, and starting the
// automatic backup when its interval has elapsed.
#pragma once
#include "frame/program.h"

namespace koba::app {

void STATUSLINE(frame::Program& p);

// The status each code slot 1..SES:Slots should have at the time of day: "K" stays, otherwise
// "C" once its start time has passed, else "O". Returns true when any differs from the record.
[[nodiscard]] bool slot_statuses_due(const store::SessionRecord& s, store::Long time_of_day,
                                     std::array<store::Str<1>, 16>& wanted);

}  // namespace koba::app
