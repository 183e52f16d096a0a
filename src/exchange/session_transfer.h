// Moving a session between installations as its session file (session_file.h): the export of
// the current session (EXPORT1SESS, EXPORTCRRNT) and of marked sessions (EXPORTSESS), and the
// import (IMPORTWHAT, IMPORTSESS, NEWID). The menu items and the commands share the functions
// below; only the questions and windows are the menu's.
//
// An export reads the session in one step (session_source.h: from the working files while they
// hold it, otherwise from the history) and writes yymmddL.KOB whole. It changes no data file
// except that EXPORTSESS unmarks each session once its file is written.
//
// An import reads and checks the whole file first; a file that cannot be read, or is refused,
// changes nothing. The session's date and letter must be free and the letter A-Z or 0-9 (NEWID
// asks for another). Then one step does everything, so that a crash or a failed write leaves
// either the whole session imported or nothing at all: the session record is added; each
// examiner is brought into the register (one already registered keeps their data and counts one
// session more; a new one is added, not notified); the candidates go straight into the history
// as a merge puts them (a printed certificate kept as "Y"); the session record gets its examiner
// list (at most 50, in call order), its counters rebuilt from the candidates and is merged
// (SES:Unmerged 0). The working files are not touched.
//
// On the screen each shows its progress in one window (frame/progress_window.h) and ends there
// with what it wrote: the files and where, or the session imported and from which file. An
// import refused is logged; its message names the file as it was given.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/session_file.h"
#include "exchange/session_source.h"
#include "frame/program.h"
#include "platform/progress.h"

namespace koba::exchange {

// ---- export ----

// The session's contents for its file, read in one step. Refused when there is no such session
// (`missing` is then set).
[[nodiscard]] StepResult read_session_contents(frame::Program& p, const SessionId& id, SessionContents& contents,
                                               Source& source, bool& missing, frame::StepOptions options = {});

struct Exported {
  bool ok = false;
  std::string file;   // yymmddL.KOB
  std::string error;  // what went wrong, when not ok (empty when the stop box told it already)
  Source source = Source::History;
  long examiners = 0, candidates = 0;
};
[[nodiscard]] Exported export_session(frame::Program& p, const SessionId& id, frame::StepOptions options = {});

// Sets SES:Marked to 0 for the session, in one step.
[[nodiscard]] StepResult unmark_session(frame::Program& p, const SessionId& id, frame::StepOptions options = {});

// Exports the sessions one after another (unmarking each once its file is written, with
// `unmark`), counted off in `progress`, until one cannot be; what the operator is told: the files
// written, and why the export stopped when it did.
[[nodiscard]] std::vector<std::string> export_sessions(frame::Program& p, const std::vector<SessionId>& ids, bool unmark,
                                                       platform::Progress& progress, frame::StepOptions options);
// What the files written say, as every written file's notice does: "Written to 261222A.KOB,
// 261223A.KOB and 261223B.KOB (3 session files)." (the first few named).
[[nodiscard]] std::string written_text(const std::vector<std::string>& files);

void EXPORT1SESS(frame::Program& p);
void EXPORTCRRNT(frame::Program& p);
void EXPORTSESS(frame::Program& p);

// ---- import ----

struct ImportFile {
  std::string name;                         // as opened: ".KOB" added to a name without "."
  std::optional<SessionContents> contents;  // nothing: `error` says why
  std::string error;
  std::vector<std::string> notices;         // what reading left out or kept within bounds
};
// Reads and checks the file named `typed` (relative to the data folder).
// "TODAY.KOB", "TOMORROW.KOB" and "YESTERDA.KOB" (in any case) give the session today's date,
// tomorrow's or yesterday's instead of the file's.
[[nodiscard]] ImportFile read_import_file(frame::Program& p, std::string_view typed);

enum class SessionIdCheck : std::uint8_t { Free, Taken, NotALetter, Unreadable };
[[nodiscard]] SessionIdCheck check_session_id(frame::Program& p, const SessionId& id);

struct Imported {
  StepResult step;
  bool taken = false;  // refused: a session with this date and letter exists (added meanwhile)
  long examiners_added = 0, examiners_known = 0;
};
// The import's step (see above) for the contents of a session file, as session `id`; refused
// without a step for more candidates than a session holds. Its candidates are counted off in
// `progress`, when given.
[[nodiscard]] Imported import_session(frame::Program& p, const SessionContents& contents, const SessionId& id,
                                      frame::StepOptions options = {}, platform::Progress* progress = nullptr);
// What an import says once the session is in ("Session 12/22/2026 A imported from 261222A.KOB:
// 300 candidates, 6 examiners (2 new to the register).").
[[nodiscard]] std::string imported_text(const SessionId& id, const ImportFile& f, const Imported& done);

// The import screen: a file name, then IMPORTSESS.
void IMPORTWHAT(frame::Program& p);
// Imports the file named `gImportFile` as typed; true when it was imported.
bool IMPORTSESS(frame::Program& p, std::string_view gImportFile);
// Asks for another letter for the session `id` (its letter taken, or not A-Z or 0-9). True with
// a new letter in id; false when the operator escapes or keeps the letter.
[[nodiscard]] bool NEWID(frame::Program& p, SessionId& id, SessionIdCheck why);

}  // namespace koba::exchange
