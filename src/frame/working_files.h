// The working files VICTIMS.DAT and ATTVE.DAT hold the candidates and examiners of one session
// at a time, shared by every station. Each station keeps its own current session (gSesDate,
// gSesLetter); when another station chooses, clears or merges a session, the working files no
// longer hold this station's session. The helpers here find the session the files hold and let
// a station take it over, as start-up does.
#pragma once
#include <optional>
#include <string_view>

#include "frame/program.h"
#include "frame/session_record.h"
#include "frame/write.h"

namespace koba::frame {

// The session the working files belong to: that of the first candidate in physical order, or
// else that of the first examiner; when both files are empty, the session they were last given
// as the shared control data keeps it (see keep_working_session); nothing when there is none
// (or it cannot be read). The look reads into records of its own: HAM and ATT are left as they
// were.
[[nodiscard]] std::optional<SessionId> working_session(Program& p);
// The same, false when it is not known: a file could not be read, or the files are empty and the
// control data keeps no session for them (a folder of an older program).
[[nodiscard]] bool known_working_session(Program& p, std::optional<SessionId>& out);
// The session the shared control data keeps for the working files alone (kept whenever they are
// filled or emptied): one small read; false when none is kept or it cannot be read.
[[nodiscard]] bool kept_working_session(Program& p, std::optional<SessionId>& out);

// Inside the step that fills or empties the working files: keeps the session they now belong to
// (none: they were emptied) with the data every station shares, so that every station knows it
// while the files hold no record of it.
[[nodiscard]] Step keep_working_session(Program& p, const std::optional<SessionId>& s);

// Whether the working files may be used for this station's current session: they hold it, or
// they are empty and its record counts no candidates and no examiners (a session that has none
// yet; empty files for a session that has some were merged or cleared at another station). Sets
// `held` to what they hold.
[[nodiscard]] bool working_files_current(Program& p, std::optional<SessionId>& held);

// Makes the session the working files hold (none when they are empty) this station's current
// session, reads its record into SES (its date and letter alone when it has none) and redraws
// the status line.
void take_over_working_session(Program& p, const std::optional<SessionId>& held);

// Takes over the session the working files now hold, changed at another station, and logs it.
void follow_working_session(Program& p, const std::optional<SessionId>& held);
// The same, and tells the operator.
void report_session_taken_over(Program& p, const std::optional<SessionId>& held);

// Checks before a step on the working files: true when they hold this station's current
// session; otherwise reports it, takes over their session and returns false.
[[nodiscard]] bool ensure_working_session(Program& p);

// Before a step that changes what every station works on (the working files, the sorting of the
// files): when other stations are running, names them and asks the operator to go on
// (Ctrl-Enter) or not. `what` says what the step does, in one line of a message box ("Clearing the session
// empties every station's working files."). True when the step may go on.
[[nodiscard]] bool others_agree(Program& p, std::string_view what);

}  // namespace koba::frame
