// The working files VICTIMS.DAT and ATTVE.DAT hold the candidates and examiners of one session
// at a time: the helpers here find that session and load or empty the files.
#pragma once
#include <optional>

#include "frame/program.h"

namespace koba::sessions {

struct SessionId {
  store::Long date = 0;
  store::Str<1> letter;
  bool operator==(const SessionId&) const = default;
};

// The session the working files belong to: that of the first candidate in physical order, or
// else that of the first examiner; nothing when both files are empty.
[[nodiscard]] std::optional<SessionId> working_session(frame::Program& p);

// Inside the caller's transaction: empties both working files. False on a store error.
[[nodiscard]] bool empty_working_files(frame::Program& p);

// Inside the caller's transaction: fills the working files with the session in the buffer
// SES: its candidates from the history (a certificate still due comes back as printed, and a
// candidate without a sequence number gets the next one) and its examiners from its list.
[[nodiscard]] bool load_working_files(frame::Program& p);

// Inside the caller's transaction: deletes the session's candidates from the history.
[[nodiscard]] bool delete_history_of(frame::Program& p, const SessionId& s);

// Reads the session record of s into SES by its key (a hold asked for before is taken);
// false when there is none.
[[nodiscard]] bool read_session(frame::Program& p, const SessionId& s);

// No session is current any more: gSesDate 0, gSesLetter "?", the status rows blank.
void no_current_session(frame::Program& p);

}  // namespace koba::sessions
