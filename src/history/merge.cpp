#include "history/merge.h"

#include <optional>
#include <string>
#include <vector>

#include "elements/counts.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "sessions/session_list.h"
#include "sessions/warnings.h"
#include "sessions/working_set.h"

namespace koba::history {

using frame::Program;
using frame::SessionId;
using frame::Step;

namespace {

// The windows of the merge and the purge, as they show them.
constexpr const char* kRemoving[] = {"Removing Candidate and VE records from", "the history database. Please Wait..."};
constexpr const char* kMerging[] = {"Merging the Candidate and VE records for", "the active session.  Please Wait..."};
constexpr const char* kPurgeTitle = "Purge History Records";
constexpr const char* kPurging = "Purging session ";
constexpr const char* kPacking = "Packing History database";

void please_wait(Program& p, std::unique_ptr<screen::Window>& w, const char* const (&lines)[2]) {
  // The window it takes the place of goes first, so that the new one saves what lies beneath both.
  w.reset();
  w = std::make_unique<screen::Window>(p.screen(), 6, 46, screen::kMenuAttr, screen::Frame::Double);
  w->put_centred(3, lines[0]);
  w->put_centred(4, lines[1]);
  p.console.show();
}

std::string dropped_notice(long dropped) {
  return "The first " + std::to_string(kSessionExaminers) + " examiners in call order were kept; " + std::to_string(dropped) +
         " more could not be.";
}

std::vector<std::string> held_notice(const SessionId& id) {
  return {"Session " + platform::format_date_short(id.date) + ":" + id.letter.str() + " is in the working files,",
          "where a station works on it: it was not purged.", "Purge it once it is merged and no longer current."};
}

}  // namespace

Step merge_working_files(Program& p, bool replace, long& examiners_dropped) {
  examiners_dropped = 0;
  const SessionId id = frame::current_session(p);
  return frame::edit_session_record(p, id, [&](store::SessionRecord& session) -> Step {
    if (replace) {
      if (Step s = sessions::delete_history_of(p, id); s.end != frame::StepEnd::Written) return s;
    }
    // Every candidate with its notes, in last-name order: one record read from the working file
    // and added to the history.
    {
      store::CandidateRecord candidate;
      const store::BufferBinding from(p.store, store::FileId::Victims, candidate);
      const store::BufferBinding to(p.store, store::FileId::Victimg, candidate);
      store::RecordFile& working = p.VICTIMS();
      working.clear(store::Fill::Lowest);
      working.set(1);
      working.expect(session.CandCount + 1L);
      while (working.next()) {
        if (candidate.CsceState == "P") candidate.CsceState = "Y";
        if (!p.VICTIMG().add()) return frame::failed(p.VICTIMG());
      }
      if (working.error() != store::Err::NotAvailable) return frame::failed(working);
    }
    // The examiners present, in call order, into the session record's list.
    std::vector<std::pair<store::Call, store::Str<8>>> examiners;
    store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
    store::RecordFile& attending = examiner.file;
    attending.clear(store::Fill::Lowest);
    attending.set(1);
    while (attending.next()) {
      if (static_cast<int>(examiners.size()) < kSessionExaminers) {
        examiners.emplace_back(examiner.record.Call, examiner.record.Class);
      } else {
        ++examiners_dropped;
      }
    }
    if (attending.error() != store::Err::NotAvailable) return frame::failed(attending);
    session.VeCall.fill(store::Call());
    session.VeFlag.fill(store::Flag());
    for (std::size_t i = 0; i < examiners.size(); ++i) {
      session.VeCall[i] = examiners[i].first;
      session.VeFlag[i] = std::string(examiners[i].second.view().substr(0, 1));
    }
    session.VeCount = static_cast<store::Short>(examiners.size());
    session.Unmerged = 0;
    // The history holds its candidates now.
    session.HistoryDeleted = "N";
    return sessions::empty_working_files(p);
  });
}

void MERGESESSION(Program& p) {
  if (p.VICTIMS().count() == 0) return;
  if (!frame::read_current_session(p)) {
    frame::ERRPROC(p, frame::Msg::InvalidSession);
    return;
  }
  const bool replace = p.SES.Unmerged >= 0;
  if (replace && !sessions::OVERWRITEDB(p, p.SES)) return;
  if (!frame::others_agree(p, kMergeWorkingFiles)) return;
  // The counters made exact first; the merge writes them into the history's session record.
  if (!elements::recompute_session_counts(p)) return;
  std::unique_ptr<screen::Window> window;
  please_wait(p, window, replace ? kRemoving : kMerging);
  long dropped = 0;
  const frame::StepEnd end = frame::write_step(p, [&] {
    if (replace) please_wait(p, window, kMerging);
    return merge_working_files(p, replace, dropped);
  }, {.working_files = frame::WorkingFiles::Checked});
  window.reset();
  if (end != frame::StepEnd::Written) return;
  sessions::no_current_session(p);
  if (dropped > 0) frame::show_notice(p, dropped_notice(dropped));
}

void PURGESESSION(Program& p) {
  p.gMessage = kPurgeTitle;
  if (!sessions::SESSIONLIST2(p)) return;
  // The marked sessions, in session-key order.
  std::vector<SessionId> marked;
  {
    store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
    session.file.clear(store::Fill::Lowest);
    session.file.set(1);
    while (session.file.next()) {
      if (session.record.Marked != 0) marked.push_back(frame::session_of(session.record));
    }
  }
  for (const SessionId& id : marked) {
    screen::Window w(p.screen(), 5, 40, screen::kMenuAttr, screen::Frame::Double);
    w.put_centred(3, kPurging + platform::format_date_short(id.date) + ":" + id.letter.str());
    p.console.show();
    const frame::StepEnd end = frame::write_step(p, [&]() -> Step {
      // A session another station works on keeps its history: its merge would bring the
      // candidates back into the history of a session marked purged.
      if (const std::optional<SessionId> held = frame::working_session(p); held && *held == id) {
        return frame::refused([id](Program& q) { frame::show_notice(q, held_notice(id)); });
      }
      return frame::edit_session_record(p, id, [&](store::SessionRecord& session) {
        session.Marked = 0;
        session.HistoryDeleted = "Y";
        return sessions::delete_history_of(p, id);
      });
    });
    if (end == frame::StepEnd::Failed) break;
  }
  p.gSesDate = 0;
  p.gSesLetter.clear();
  // The history packed, even when nothing was marked.
  {
    screen::Window w(p.screen(), 5, 40, screen::kMenuAttr, screen::Frame::Double);
    w.put_centred(3, kPacking);
    p.console.show();
    p.store.close(store::FileId::Victimg);
    (void)p.runner.run_program(p.kobasort, {"HISTORY"});
    frame::open_file(p, store::FileId::Victimg);
  }
  frame::blank_status_rows(p);
}

}  // namespace koba::history
