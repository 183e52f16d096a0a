#include "frame/write.h"

#include <stdexcept>

#include "frame/log.h"
#include "frame/messages.h"
#include "frame/working_files.h"

namespace koba::frame {

namespace {

// How long a step waits between attempts while another station holds what it needs.
constexpr std::int64_t kRetryPauseMs = 100;
// After this long a small window says why the station waits.
constexpr std::int64_t kShowWaitingAfterMs = 1000;
constexpr std::string_view kWaiting = "Waiting for another station...";
constexpr std::string_view kConnectionBack = "The connection to the database is back: a step was written again.";
// The name a failed begin or commit is reported under.
constexpr const char* kDataFiles = "DATA FILES";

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

StepEnd write_step(Program& p, const std::function<Step()>& body, StepOptions options) {
  if (p.store.in_transaction()) throw std::logic_error("write_step inside another step's transaction");
  const std::int64_t started = p.clock.now_ms();
  // A hold is stale after the hold time-out; waiting twice as long covers a holder that goes on
  // renewing it (the store then refuses for good).
  const std::int64_t give_up_after = 2 * p.hold_timeout_ms + kRetryPauseMs;
  std::unique_ptr<screen::Window> waiting;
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
    if (s.end == StepEnd::Failed && held_elsewhere(s.error) && p.clock.now_ms() - started < give_up_after) {
      if (!waiting && p.clock.now_ms() - started >= kShowWaitingAfterMs) {
        waiting = std::make_unique<screen::Window>(p.screen(), 5, 40, screen::kMenuAttr, screen::Frame::Double);
        waiting->put_centred(3, kWaiting);
        p.console.show();
      }
      p.clock.sleep_ms(kRetryPauseMs);
      continue;
    }
    waiting.reset();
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
