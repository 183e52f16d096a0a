// Writing: every change the program makes to its files runs as one step through write_step(),
// which keeps the rules every write follows:
//
// - the step runs in one transaction: everything it changes, in any number of files, lands
//   wholly or not at all;
// - nothing inside the transaction waits for a person or sleeps. A step that is refused (a
//   check failed inside it, the record was changed at another station) returns a refusal; the
//   transaction is rolled back first and the refusal's message shown afterwards; what a written
//   step has to say (a slot released) is likewise shown after the commit;
// - a record held (or a file locked) by another station is never waited for inside the
//   transaction: the step is rolled back, the station waits outside it until the hold is
//   released, goes stale or its station is found dead, and the step runs again from its start.
//   A step therefore re-reads whatever it changes and starts from values it keeps itself;
// - a store error rolls the step back and shows the stop box with the file's name and the
//   store's text (the operator may quit there or go on);
// - a step on the working files first checks that they still hold this station's current
//   session (another station may have chosen another one): if not, the step is refused and the
//   station takes over the session the files now hold;
// - a commit whose answer was lost with the database connection is looked up before the next
//   step runs (settle_commit_doubt()), so that nothing is saved twice.
//
// While a step waits for another station's hold, the waiting window (frame/waiting.h) names that
// station after a second, and Ctrl-Esc there ends the wait as its time-out would.
//
// What a step may assume of the record buffers, and what it must leave:
//
// - the program's buffers (SES, HAM, ATT ...) are as the step's caller left them when the body
//   begins, each time it runs: the check of the working files looks through records of its own;
// - what the step reads or changes, it reads into records of its own (store::OwnRecord, and
//   edit_session_record for a session record: frame/session_record.h), so that it leaves the
//   program's buffers as it found them, whether it is written, refused or run again;
// - program state that follows from what was written (SES, the current session's record) is
//   handed on in the step's tell, which runs only once the step has committed;
// - a form's step writes the form's record from its file's buffer, which the form owns while it
//   is open (frame/form.h).
//
// Code that runs inside a step (the counters of a candidate save, the removal of a session's
// history) is written as a function returning a Step, and is called from the step's body; only
// the procedure that starts the step calls write_step().
#pragma once
#include <functional>
#include <string>

#include "frame/program.h"

namespace koba::frame {

enum class StepEnd : std::uint8_t { Written, Refused, Failed };

struct Step {
  StepEnd end = StepEnd::Written;
  std::string file;                     // Failed: the name of the file whose operation failed
  store::Err error = store::Err::None;  // Failed: its error
  // Shown once the step has ended: after the rollback of a refusal, or after the commit of a
  // written step (a message about what was written). Not run for a failure.
  std::function<void(Program&)> tell;
};

[[nodiscard]] inline Step written() { return {}; }
// A written step with something to tell once it has committed.
[[nodiscard]] inline Step written(std::function<void(Program&)> then) {
  return {StepEnd::Written, {}, store::Err::None, std::move(then)};
}
// A refusal; `tell` (which may show a message and wait for a key) runs after the rollback.
[[nodiscard]] inline Step refused(std::function<void(Program&)> tell = {}) {
  return {StepEnd::Refused, {}, store::Err::None, std::move(tell)};
}
// The step s, with `then` told after what s has to tell (nothing is told of a failure).
[[nodiscard]] Step also_tell(Step s, std::function<void(Program&)> then);
// A failed operation on f (its error is taken from the file).
[[nodiscard]] Step failed(const store::RecordFile& f);
[[nodiscard]] Step failed(store::FileId file, store::Err error);
// A failed begin or commit, which belongs to no one file.
[[nodiscard]] Step failed_transaction(store::Err error);
// The outcome of an operation on f: written() when it succeeded, failed(f) otherwise.
[[nodiscard]] inline Step checked(bool ok, const store::RecordFile& f) { return ok ? written() : failed(f); }

enum class WorkingFiles : std::uint8_t { Untouched, Checked };

struct StepOptions {
  // Checked: the step reads or writes VICTIMS.DAT or ATTVE.DAT for the current session.
  WorkingFiles working_files = WorkingFiles::Untouched;
  // Whether a failure shows the stop box (tests and batch commands report it themselves).
  bool stop_box = true;
};

// Runs `body` as one step (see above) and says how it ended. Must not be called inside
// another step's transaction.
StepEnd write_step(Program& p, const std::function<Step()>& body, StepOptions options = {});

// The text the stop box shows for a failed step: "NAME: store text".
[[nodiscard]] std::string failure_text(const Step& s);

// Looks up a commit whose answer was lost with the database connection, waiting for the server
// in the waiting window, and tells the operator once what became of it: saved after all (the
// form whose save it was, by p.commit_landed, becomes a change of the record it stored), not
// saved, or no longer to be told. False while it still cannot be told: no step may run meanwhile
// (the stop box says so, with StepOptions::stop_box). Outside a step only.
[[nodiscard]] bool settle_commit_doubt(Program& p, bool stop_box = true);

}  // namespace koba::frame
