// The filing data for the coordinator (filing_data.h) from the data files: " FCC Data
// Generation " for the current session (GEN1FCCDATA, yymmddL.FCC) and " Generate FCC filing
// data " for the marked sessions (GENMULTFCC, yymmdd.FCC named after today), both through the
// generator GENFCCDATA; the commands use the same functions.
//
// Each session is read in one step, from the working files while they hold it and from the
// history otherwise (session_source.h), with its counters rebuilt from those candidates and
// written to its record. Nothing of the working files is changed, and a session's unmerged
// count is left as it is: the filing data does not merge anything. The marked sessions are
// unmarked in one step once their file is written; a run that fails leaves them marked and
// keeps what it made (filing_data.h). On the screen both show their progress in one window and
// end there with the file written and where, or why not.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "exchange/filing_data.h"
#include "exchange/session_source.h"
#include "frame/program.h"
#include "platform/progress.h"

namespace koba::exchange {

// Reads session `id` for the filing data (see above). Refused when there is no such session
// (`missing` is then set).
[[nodiscard]] StepResult read_filing_session(frame::Program& p, const SessionId& id, FilingSession& out,
                                             bool& missing, frame::StepOptions options = {});

enum class FilingMode : std::uint8_t {
  MarkedSession = 1,   // a session of a run over marked sessions: the file is named after today
  CurrentSession = 2,  // one session alone: the file is named after it and finished at once
  Finish = 3,          // finish a run over marked sessions
};

struct FilingOutcome {
  bool ok = true;
  std::string file;   // the output file
  std::string error;  // what went wrong (empty when the stop box told it already)
  long sessions = 0, filed = 0, held = 0, unverified = 0;
  long count_errors = 0;  // sessions whose element counts do not add up (the file's error line)
};

// The generator: in Finish mode it finishes the run; otherwise it reads session `id`, starts the
// run (its files) when `first` is set, and adds the session; CurrentSession finishes at once.
// Returns false (with outcome.error) when something failed.
[[nodiscard]] bool GENFCCDATA(frame::Program& p, std::unique_ptr<FilingRun>& run, FilingMode mode, bool first,
                              const SessionId& id, FilingOutcome& outcome, frame::StepOptions options = {});

// The filing data of one session, yymmddL.FCC.
[[nodiscard]] FilingOutcome file_session(frame::Program& p, const SessionId& id, frame::StepOptions options = {});
// The filing data of every marked session, yymmdd.FCC, the sessions counted off in `progress`
// when given. Nothing is written when no session is marked.
[[nodiscard]] FilingOutcome file_marked_sessions(frame::Program& p, frame::StepOptions options = {},
                                                 platform::Progress* progress = nullptr);
// What the operator is told of a run: the file written (where, how many sessions and
// candidates), what was not as it should be, and why it failed.
[[nodiscard]] std::vector<std::string> filing_lines(const FilingOutcome& o);

void GEN1FCCDATA(frame::Program& p);
void GENMULTFCC(frame::Program& p);

}  // namespace koba::exchange
