// The working files VICTIMS.DAT and ATTVE.DAT hold the candidates and examiners of one session
// at a time: the helpers here load or empty them, inside the caller's write step (they return
// the step's outcome), through records of their own.
#pragma once
#include <optional>
#include <string_view>

#include "frame/program.h"
#include "frame/working_files.h"
#include "frame/write.h"

namespace koba::sessions {

using frame::SessionId;
using frame::working_session;

// Empties both working files; they belong to no session then.
[[nodiscard]] frame::Step empty_working_files(frame::Program& p);

// Fills the working files with the session of record `session`: its candidates from the history
// (a certificate still due comes back as printed, and a candidate without a sequence number gets
// the next one) and its examiners from its list; they belong to it then, even while they hold
// no record of it.
[[nodiscard]] frame::Step load_working_files(frame::Program& p, const store::SessionRecord& session);

// Deletes the session's candidates from the history, counting them into `removed` when given.
[[nodiscard]] frame::Step delete_history_of(frame::Program& p, const SessionId& s, long* removed = nullptr);

// The record of the working files' session s as stored, before its working data is given up;
// when it has none any more (its date or letter was changed, or another station deleted it), a
// record of its date and letter whose candidates are not known to be merged (SES:Unmerged -1),
// so that the operator is warned. `stored` says which.
[[nodiscard]] store::SessionRecord leaving_record(frame::Program& p, const SessionId& s, bool& stored);
// Inside a step: the unmerged changes of session s given up (SES:Unmerged 0); its record must be
// there.
[[nodiscard]] frame::Step give_up_unmerged(frame::Program& p, const SessionId& s);

// No session is current any more: gSesDate 0, gSesLetter "?", the status rows blank.
void no_current_session(frame::Program& p);

using frame::others_agree;
inline constexpr std::string_view kChoosingSession = "Choosing a session replaces every station's working files.";
inline constexpr std::string_view kClearingSession = "Clearing the session empties every station's working files.";
inline constexpr std::string_view kWorkingFilesChanged =
    "The working files were changed at another station meanwhile; nothing was done.";

}  // namespace koba::sessions
