/*
 * Moves the working files' candidates and examiners into the history, and takes the candidates of
 * marked sessions out of it. Both operator commands ask their questions first and then write
 * through frame::write_step: the merge in one step for the whole session, the purge in one step
 * per session. The body of the merge, merge_working_files, runs inside the step its caller opened,
 * and a failed read or write there ends it early through the returned Step. The purge collects the
 * marked ids first, sorts them into purged, held and stopped as it goes, and then packs the
 * history.
 */
#include "history/merge.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "elements/counts.h"
#include "frame/log.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "frame/sorting.h"
#include "frame/startup.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "sessions/session_list.h"
#include "sessions/warnings.h"
#include "sessions/working_set.h"

namespace koba::history {

using frame::Program;
using frame::SessionId;
using frame::Step;

namespace {

// The windows of the merge and the purge, and what they say.
constexpr const char* kMergeTitle = "Merge Active Session";
constexpr const char* kRemoving = "Removing the session's earlier history records";
constexpr const char* kMerging = "Merging the candidates of session ";
constexpr const char* kNotMerged = "The session was not merged.";
// The question before merging a session with prints still due: the history keeps a certificate
// as issued, so one not yet printed would come back as printed were the session chosen again.
constexpr const char* kStillDue = "Still to print: {}.";
constexpr const char* kCsceLost = "A certificate not printed now counts as printed once merged.";
constexpr const char* kPrintFirst = "Print them first (Print CSCE's and 610's), or merge anyway.";
constexpr const char* kMergeAnyway = "Press Control-Enter to merge anyway, Escape to go back";
constexpr const char* kPurgeTitle = "Purge History Records";
constexpr const char* kPurgingMarked = "Purging the marked sessions";
constexpr const char* kPurging = "Purging session ";

// Gives the date and the letter joined by a colon, as in 3/01/95:B.
std::string session_name(const SessionId& id) { return platform::format_date_short(id.date) + ":" + id.letter.str(); }

// Exactly 1 takes the singular, so a count of 0 reads "0 sessions".
std::string plural(long n, const char* one, const char* many) {
  return platform::format_count(n) + " " + (n == 1 ? one : many);
}

// `dropped` counts only the examiners beyond the limit: with 53 present it is 3.
std::string dropped_notice(long dropped) {
  return "The first " + std::to_string(kSessionExaminers) + " examiners in call order were kept; " + std::to_string(dropped) +
         " more could not be.";
}

// The sessions a purge left alone because the working files hold them.
std::string held_notice(const std::vector<SessionId>& held) {
  // The caller passes at least one id. An empty list would fall into the plural wording with no
  // names in it.
  std::string names;
  for (const SessionId& id : held) names += (names.empty() ? "" : ", ") + session_name(id);
  return (held.size() == 1 ? "Session " + names + " is" : "Sessions " + names + " are") +
         " in the working files, where a station works on it, and stays marked: purge it once it is merged and "
         "no longer current.";
}

}  // namespace

// Works on the current session, whose record stays open for editing around the whole body. The
// order matters: old history out, candidates copied, examiners listed, and the working files
// emptied last, because both loops read from them.
Step merge_working_files(Program& p, bool replace, long& examiners_dropped, platform::Progress* progress,
                         bool recount) {
  // Set here so that the count covers this run alone, whatever the caller's variable held.
  examiners_dropped = 0;
  const SessionId id = frame::current_session(p);
  return frame::edit_session_record(p, id, [&](store::SessionRecord& session) -> Step {
    if (replace) {
      if (progress != nullptr) progress->start(kRemoving, 0);
      // Has to come before the copying: it deletes by session id, and the new copies carry the
      // same id as the old ones. Any end but Written stops the merge here.
      if (Step s = sessions::delete_history_of(p, id); s.end != frame::StepEnd::Written) return s;
    }
    // The counters are built up candidate by candidate below, so they must start from zero.
    if (recount) elements::zero_counters(session);
    // Every candidate with its notes, in last-name order: one record read from the working file
    // and added to the history.
    {
      store::CandidateRecord candidate;
      // Both files are bound to the same buffer: what next() reads from the working file is what
      // add() writes to the history, with no copying of fields in between.
      const store::BufferBinding from(p.store, store::FileId::Victims, candidate);
      const store::BufferBinding to(p.store, store::FileId::Victimg, candidate);
      store::RecordFile& working = p.VICTIMS();
      working.clear(store::Fill::Lowest);
      working.set(1);
      working.expect(session.CandCount + 1L);
      if (progress != nullptr) progress->start(kMerging + session_name(id), session.CandCount, "candidates");
      while (working.next()) {
        // This test governs the counters only; the copy below is made for every record read.
        if (recount && candidate.SesDate == session.Date && candidate.SesLetter == session.Letter) {
          elements::count_candidate(session, candidate);
        }
        // Changed after the counting, so that count_candidate still sees "P". The change is made
        // in the shared buffer and reaches only the history, as the working record is not written
        // back.
        if (candidate.CsceState == "P") candidate.CsceState = "Y";
        if (!p.VICTIMG().add()) return frame::failed(p.VICTIMG());
        if (progress != nullptr) progress->advance();
      }
      // next() also returns false on a read error. Only NotAvailable means the end was reached;
      // without this test a partly copied session would pass for a complete one.
      if (working.error() != store::Err::NotAvailable) return frame::failed(working);
    }
    // The examiners present, in call order, into the session record's list.
    std::vector<std::pair<store::Call, store::Str<8>>> examiners;
    store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
    store::RecordFile& attending = examiner.file;
    attending.clear(store::Fill::Lowest);
    attending.set(1);
    while (attending.next()) {
      // Reading goes on past the limit so that the rest can be counted for the operator.
      if (static_cast<int>(examiners.size()) < kSessionExaminers) {
        examiners.emplace_back(examiner.record.Call, examiner.record.Class);
      } else {
        ++examiners_dropped;
      }
    }
    if (attending.error() != store::Err::NotAvailable) return frame::failed(attending);
    // Every slot is cleared first. A session merged before with three examiners and now with one
    // would otherwise keep two old calls beyond VeCount.
    session.VeCall.fill(store::Call());
    session.VeFlag.fill(store::Flag());
    for (std::size_t i = 0; i < examiners.size(); ++i) {
      session.VeCall[i] = examiners[i].first;
      // Keeps the first letter of the class: "General" becomes G.
      session.VeFlag[i] = std::string(examiners[i].second.view().substr(0, 1));
    }
    session.VeCount = static_cast<store::Short>(examiners.size());
    // Comes after the candidate loop because it works on the finished counters. Its Step is held
    // until the end, where what the emptying has to tell is added to it.
    Step counted = recount ? elements::release_free_slots(p, session) : frame::written();
    // From now on MERGESESSION sees a value of 0 or more and treats another merge as a
    // replacement.
    session.Unmerged = 0;
    // The history holds its candidates now.
    session.HistoryDeleted = "N";
    Step emptied = sessions::empty_working_files(p);
    if (emptied.end != frame::StepEnd::Written) return emptied;
    return frame::also_tell(std::move(counted), std::move(emptied.tell));
  });
}

namespace {
// True when nothing is left to print, or the operator merges anyway.
bool merge_with_prints_due(Program& p) {
  // Reads the counts from p.SES, so the caller must have loaded the current session's record.
  const long certificates = p.SES.PendCsce, forms = p.SES.Pend610;
  if (certificates <= 0 && forms <= 0) return true;
  std::string due;
  if (certificates > 0) due = plural(certificates, "certificate", "certificates");
  if (forms > 0) due += (due.empty() ? "" : " and ") + plural(forms, "Form 610", "Forms 610");
  std::vector<std::string> lines{fmt::format(fmt::runtime(kStillDue), due)};
  // Left out when only forms are due, since the warning concerns certificates alone.
  if (certificates > 0) lines.emplace_back(kCsceLost);
  lines.emplace_back(kPrintFirst);
  lines.emplace_back(kMergeAnyway);
  return frame::ask(p, lines);
}
}  // namespace

// Every question offers a way out before the merging step begins. read_current_session has to come
// first, because the replace test and both questions about the session use p.SES.
void MERGESESSION(Program& p) {
  // Returns without a message, even when examiners are on file.
  if (p.VICTIMS().count() == 0) return;
  if (!frame::read_current_session(p)) {
    frame::ERRPROC(p, frame::Msg::InvalidSession);
    return;
  }
  // A session at -1 is merged without the overwrite question; one at 0 or more needs the
  // operator's consent and has its earlier records removed.
  const bool replace = p.SES.Unmerged >= 0;
  if (replace && !sessions::OVERWRITEDB(p, p.SES)) return;
  if (!frame::others_agree(p, kMergeWorkingFiles)) return;
  if (!merge_with_prints_due(p)) return;
  frame::ProgressWindow w(p, kMergeTitle);
  std::vector<std::string> remarks;
  // The working files checked, then in one step and one pass the counters made exact (the merge
  // writes them into the history's session record) and the candidates merged.
  if (!elements::check_working_files(p, w.progress(), remarks, elements::WorkingSort::InProcess)) {
    remarks.emplace_back(kNotMerged);
    w.summary(remarks);
    return;
  }
  // Kept for the summary, which is written after the session has ceased to be current.
  const SessionId id{p.gSesDate, p.gSesLetter};
  long dropped = 0;
  const frame::StepEnd end = frame::write_step(p, [&] { return merge_working_files(p, replace, dropped, &w.progress(), true); },
                                               {.working_files = frame::WorkingFiles::Checked});
  // Leaves before no_current_session, so the session stays current when nothing was written.
  if (end != frame::StepEnd::Written) return;
  // The candidate loop advances the progress once per record added, so `done` is the number
  // copied.
  const long candidates = w.progress().state().done;
  const long examiners = p.SES.VeCount;
  sessions::no_current_session(p);
  // Put in front, so that the result is read before any remarks left by the check.
  remarks.insert(remarks.begin(), "Session " + session_name(id) + " merged into the history: " +
                                      plural(candidates, "candidate", "candidates") + ", " +
                                      plural(examiners, "examiner", "examiners") + ".");
  if (dropped > 0) remarks.push_back(dropped_notice(dropped));
  w.summary(remarks);
}

// If the session list returns false, nothing is purged or packed. If it returns true, packing
// follows even with no session marked.
void PURGESESSION(Program& p) {
  p.gMessage = kPurgeTitle;
  if (!sessions::SESSIONLIST2(p)) return;
  // The marked sessions, in session-key order.
  std::vector<SessionId> marked;
  {
    // The ids are gathered before the first purge, since each purge changes Marked in the file
    // being read here.
    store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
    session.file.clear(store::Fill::Lowest);
    session.file.set(1);
    while (session.file.next()) {
      if (session.record.Marked != 0) marked.push_back(frame::session_of(session.record));
    }
  }
  frame::ProgressWindow w(p, kPurgeTitle);
  platform::Progress& progress = w.progress();
  progress.start(kPurgingMarked, static_cast<long>(marked.size()), "sessions");
  long purged = 0, candidates = 0;
  std::vector<SessionId> held;
  std::optional<SessionId> stopped_at;
  for (const SessionId& id : marked) {
    progress.doing(kPurging + session_name(id));
    long removed = 0;
    bool in_working_files = false;
    const frame::StepEnd end = frame::write_step(p, [&]() -> Step {
      removed = 0;
      // A session another station works on keeps its history: its merge would bring the
      // candidates back into the history of a session marked purged.
      in_working_files = frame::working_session(p) == std::optional<SessionId>(id);
      // Asked inside the step, together with the deletion it guards. The refusal ends neither
      // Written nor Failed, so the flag tells the loop below why.
      if (in_working_files) return frame::refused();
      return frame::edit_session_record(p, id, [&](store::SessionRecord& session) {
        session.Marked = 0;
        session.HistoryDeleted = "Y";
        return sessions::delete_history_of(p, id, &removed);
      });
    });
    // A failure ends the whole purge, while a refusal only passes over its own session.
    if (end == frame::StepEnd::Failed) {
      stopped_at = id;
      break;
    }
    if (end == frame::StepEnd::Written) {
      ++purged;
      // Added only after a written step, so candidates of a step that did not go through are not
      // reported.
      candidates += removed;
    } else if (in_working_files) {
      held.push_back(id);
    }
    progress.advance();
  }
  p.gSesDate = 0;
  p.gSesLetter.clear();
  // The history packed, even when nothing was marked.
  const frame::SortReport sort = frame::run_sort_program(p, frame::SortGroup::History, progress);
  std::vector<std::string> lines;
  const std::string packed = sort.ok() ? "history packed." : "the history could not be packed.";
  // Both conditions are needed: when sessions were marked but all were held, the text is "Purged 0
  // sessions, 0 candidates".
  lines.push_back(purged == 0 && marked.empty() ? "No session was marked; " + packed
                                                : "Purged " + plural(purged, "session", "sessions") + ", " +
                                                      plural(candidates, "candidate", "candidates") + "; " + packed);
  for (std::string& line : sort.lines(false)) lines.push_back(std::move(line));
  if (!held.empty()) lines.push_back(held_notice(held));
  if (stopped_at) {
    lines.push_back("The purge stopped at session " + session_name(*stopped_at) +
                    " (the stop box said why); it and the sessions after it stay marked.");
  }
  // An ordinary purge is not logged; a held session is enough to log it, with all the lines joined
  // into one entry.
  if (!sort.clean() || !held.empty() || stopped_at) {
    std::string all;
    for (const std::string& line : lines) all += (all.empty() ? "" : " ") + line;
    frame::log_event(p, std::string(kPurgeTitle) + ": " + all);
  }
  w.summary(lines);
}

}  // namespace koba::history
