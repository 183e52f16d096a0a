#include "frame/write.h"

#include <stdexcept>

#include "frame/log.h"
#include "frame/messages.h"
#include "frame/waiting.h"
#include "frame/working_files.h"

namespace koba::frame {

namespace {

// How long a step waits between attempts while another station holds what it needs.
constexpr std::int64_t kRetryPauseMs = 100;
constexpr std::string_view kConnectionBack = "The connection to the database is back: a step was written again.";
// The name a failed begin or commit is reported under.
constexpr const char* kDataFiles = "DATA FILES";

// What the operator is told once a commit in doubt has been looked up.
const std::vector<std::string> kDoubtLanded{"The last change was saved after all:",
                                            "its commit reached the server as the connection was lost."};
constexpr const char* kDoubtFormNowChanges = "The form now changes the record it stored.";
const std::vector<std::string> kDoubtNotLanded{"The last change was not saved:",
                                               "the connection was lost before it reached the server.",
                                               "Save it again."};
const std::vector<std::string> kDoubtUnknown{"The server can no longer tell whether the last change",
                                             "was saved: look whether it is there before saving it again."};

bool held_elsewhere(store::Err e) { return e == store::Err::HeldByOther || e == store::Err::LockedByOther; }

}  // namespace

Step also_tell(Step s, std::function<void(Program&)> then) {
  if (!then) return s;
  if (!s.tell) {
    s.tell = std::move(then);
  } else {
    s.tell = [first = std::move(s.tell), then = std::move(then)](Program& p) {
      first(p);
      then(p);
    };
  }
  return s;
}

Step failed(const store::RecordFile& f) { return failed(f.id(), f.error()); }

Step failed(store::FileId file, store::Err error) {
  if (error == store::Err::None) error = store::Err::StoreError;
  return {StepEnd::Failed, store::layout_of(file).file, error, {}};
}

Step failed_transaction(store::Err error) {
  if (error == store::Err::None) error = store::Err::StoreError;
  return {StepEnd::Failed, kDataFiles, error, {}};
}

std::string failure_text(const Step& s) { return s.file + ": " + std::string(store::error_text(s.error)); }

bool settle_commit_doubt(Program& p, bool stop_box) {
  const store::CommitDoubt d = p.store.settle_commit_doubt();
  if (d == store::CommitDoubt::None) return true;
  if (d == store::CommitDoubt::Unresolved) {
    if (stop_box) STOPBOX(p, failure_text(failed_transaction(store::Err::WriteInDoubt)), remedy_for(store::Err::WriteInDoubt));
    return false;
  }
  const std::function<void(Program&)> landed = std::move(p.commit_landed);
  p.commit_landed = nullptr;
  std::vector<std::string> lines;
  switch (d) {
    case store::CommitDoubt::Landed:
      lines = kDoubtLanded;
      if (landed) {
        landed(p);
        lines.emplace_back(kDoubtFormNowChanges);
      }
      // The counts the step moved are read again (unless a form edits the session record).
      if (!p.form_open_on(store::FileId::Session)) (void)read_current_session(p);
      break;
    case store::CommitDoubt::NotLanded: lines = kDoubtNotLanded; break;
    default: lines = kDoubtUnknown; break;
  }
  std::string logged;
  for (const std::string& l : lines) logged += (logged.empty() ? "" : " ") + l;
  log_event(p, logged);
  show_notice(p, lines);
  return true;
}

StepEnd write_step(Program& p, const std::function<Step()>& body, StepOptions options) {
  if (p.store.in_transaction()) throw std::logic_error("write_step inside another step's transaction");
  if (!settle_commit_doubt(p, options.stop_box)) return StepEnd::Failed;
  const std::int64_t started = p.clock.now_ms();
  // A hold is stale after the hold time-out; waiting twice as long covers a holder that goes on
  // renewing it (the store then refuses for good).
  const std::int64_t give_up_after = 2 * p.hold_timeout_ms + kRetryPauseMs;
  WaitWindow waiting(p);
  std::string waited_for;  // the station whose hold the step waits for, once the window shows
  for (;;) {
    Step s;
    {
      store::Transaction t(p.store);
      std::optional<SessionId> held;
      if (!t.ok()) {
        s = failed_transaction(p.store.last_error());
      } else if (options.working_files == WorkingFiles::Checked && !working_files_current(p, held)) {
        s = refused([held](Program& q) { report_session_taken_over(q, held); });
      } else {
        s = body();
        if (s.end == StepEnd::Written) {
          if (const store::Err e = t.commit(); e != store::Err::None) s = failed_transaction(e);
        }
      }
      // Leaving the scope rolls back whatever did not commit, before anything is shown.
    }
    const std::int64_t waited = p.clock.now_ms() - started;
    if (s.end == StepEnd::Failed && held_elsewhere(s.error) && waited < give_up_after) {
      if (waited >= kShowWaitingAfterMs && waited_for.empty()) {
        waited_for = waiting_for(store::Waiting{store::Waiting::For::Station, p.store.last_holder(), waited, false});
      }
      if (waiting.update(waited_for, waited)) {
        p.clock.sleep_ms(kRetryPauseMs);
        continue;
      }
    }
    waiting.close();
    // A connection to the database lost at one step, and found again at a later one.
    if (s.end == StepEnd::Failed && (s.error == store::Err::ConnectionLost || s.error == store::Err::WriteInDoubt)) {
      p.connection_lost = true;
    } else if (s.end == StepEnd::Written && p.connection_lost) {
      p.connection_lost = false;
      log_event(p, kConnectionBack);
    }
    switch (s.end) {
      case StepEnd::Written:
      case StepEnd::Refused:
        if (s.tell) s.tell(p);
        break;
      case StepEnd::Failed:
        if (options.stop_box) {
          STOPBOX(p, failure_text(s), remedy_for(s.error));
        } else if (p.connection_lost) {
          log_event(p, failure_text(s));
        }
        break;
    }
    return s.end;
  }
}

}  // namespace koba::frame
