// The two warnings that protect a session's data: before its working data is given up
// (LOSSOFDATA: another session chosen, the current one cleared or deleted, while SES:Unmerged is
// not 0) and before a session merged before is merged again (OVERWRITEDB: its history records
// would be replaced). Only Ctrl-Enter continues; Esc, Ctrl-Esc and Enter abort; other keys beep.
#pragma once
#include "frame/program.h"

namespace koba::sessions {

// True when the operator continues with Ctrl-Enter.
[[nodiscard]] bool LOSSOFDATA(frame::Program& p, const store::SessionRecord& session);
[[nodiscard]] bool OVERWRITEDB(frame::Program& p, const store::SessionRecord& session);

}  // namespace koba::sessions
