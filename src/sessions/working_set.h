// The working files VICTIMS.DAT and ATTVE.DAT hold the candidates and examiners of one session
// at a time: the helpers here load or empty them, inside the caller's write step (they return
// the step's outcome).
#pragma once
#include <optional>
#include <string_view>

#include "frame/program.h"
#include "frame/working_files.h"
#include "frame/write.h"

namespace koba::sessions {

using frame::SessionId;
using frame::working_session;

// Empties both working files.
[[nodiscard]] frame::Step empty_working_files(frame::Program& p);

// Fills the working files with the session in the buffer SES: its candidates from the history
// (a certificate still due comes back as printed, and a candidate without a sequence number gets
// the next one) and its examiners from its list.
[[nodiscard]] frame::Step load_working_files(frame::Program& p);

// Deletes the session's candidates from the history, counting them into `removed` when given.
[[nodiscard]] frame::Step delete_history_of(frame::Program& p, const SessionId& s, long* removed = nullptr);

// Reads the session record of s into SES by its key (a hold asked for before is taken);
// false when there is none.
[[nodiscard]] bool read_session(frame::Program& p, const SessionId& s);

// No session is current any more: gSesDate 0, gSesLetter "?", the status rows blank.
void no_current_session(frame::Program& p);

using frame::others_agree;
inline constexpr std::string_view kChoosingSession = "Choosing a session replaces every station's working files.";
inline constexpr std::string_view kClearingSession = "Clearing the session empties every station's working files.";
inline constexpr std::string_view kWorkingFilesChanged =
    "The working files were changed at another station meanwhile; nothing was done.";

}  // namespace koba::sessions
