/*
 * Gathers a session's candidates and examiners from the working files or the history, and runs the
 * steps around such reads. read_session_people picks the source, and one of two readers fills the
 * same SessionPeople, so callers need not care which one ran. Both readers put the session's date
 * and letter into the record as a key, then read on until another session's record comes up or the
 * file ends. run_step turns a step's end into a result with failure text, and read_step builds on
 * it for bodies that write nothing.
 */
#include "exchange/session_source.h"

#include <algorithm>
#include <set>

#include "frame/session_record.h"
#include "platform/dates.h"
#include "platform/text.h"

namespace koba::exchange {

using frame::Program;
using frame::Step;
using store::CandidateRecord;

namespace {

constexpr int kListEntries = 50;

// A read loop stops with no error when a record of another session ends the run, and with
// NotAvailable when the file runs out. Any other error means the list is incomplete.
bool read_ended(const store::RecordFile& f) {
  return f.error() == store::Err::None || f.error() == store::Err::NotAvailable;
}

std::string class_of_flag(const store::Flag& flag) {
  return flag == "G" ? "General" : flag == "A" ? "Advanced" : flag == "E" ? "Extra" : "";
}

Step from_working_files(Program& p, const SessionId& id, SessionPeople& out) {
  store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
  // Each next() refills this one record, so the loop tests it through c and stores copies.
  const CandidateRecord& c = candidate.record;
  store::RecordFile& candidates = candidate.file;
  const long held = candidates.count();
  out.candidates.reserve(static_cast<std::size_t>(std::max(held, 16L)));
  candidate.record.SesDate = id.date;
  candidate.record.SesLetter = id.letter;
  candidates.set(3);
  candidates.expect(held + 1);
  while (candidates.next() && c.SesDate == id.date && c.SesLetter == id.letter) out.candidates.push_back(c);
  if (!read_ended(candidates)) return frame::failed(candidates);
  store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
  const store::AttendRecord& a = examiner.record;
  store::RecordFile& examiners = examiner.file;
  examiners.clear(store::Fill::Lowest);
  examiners.set(1);
  // Examiners are not keyed by session here, so the whole file is read and other sessions' records
  // are passed over instead of ending the loop.
  while (examiners.next()) {
    if (a.SesDate == id.date && a.SesLetter == id.letter) out.examiners.emplace_back(a.Call, a.Class);
  }
  if (!read_ended(examiners)) return frame::failed(examiners);
  return frame::written();
}

Step from_history(Program& p, const SessionId& id, const store::SessionRecord& s, SessionPeople& out) {
  // CandCount only sizes the reservation and the read-ahead; the key decides where the run ends,
  // so a wrong count loses no candidate.
  out.candidates.reserve(static_cast<std::size_t>(std::max<store::Short>(s.CandCount, 16)));
  store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victimg);
  const CandidateRecord& read = candidate.record;
  store::RecordFile& history = candidate.file;
  candidate.record.SesDate = id.date;
  candidate.record.SesLetter = id.letter;
  history.set(3);
  history.expect(s.CandCount + 1L);  // and the record after them, which ends the run
  frame::SequenceNumbers numbers(s.SeqMax);
  while (history.next() && read.SesDate == id.date && read.SesLetter == id.letter) {
    // The changes below go to the copy in the list; the history record stays as read.
    CandidateRecord& c = out.candidates.emplace_back(read);
    if (c.CsceState == "Y") c.CsceState = "P";
    // Numbers are handed out only after the whole run is read. With 1, 0, 2 in the history,
    // numbering the second at once could give it the 2 that the third already holds.
    numbers.hold(c.SeqNo);
  }
  if (!read_ended(history)) return frame::failed(history);
  // A candidate without a number is given one none of the others holds.
  for (CandidateRecord& c : out.candidates) {
    if (c.SeqNo == 0) c.SeqNo = static_cast<store::Byte>(numbers.next());
  }
  std::set<std::string> seen;
  for (int i = 0; i < std::min<int>(s.VeCount, kListEntries); ++i) {
    const auto n = static_cast<std::size_t>(i);
    // Blank entries are skipped, and a call listed twice keeps the class of its first entry.
    if (s.VeCall[n].blank() || !seen.insert(s.VeCall[n].str()).second) continue;
    out.examiners.emplace_back(s.VeCall[n], class_of_flag(s.VeFlag[n]));
  }
  std::sort(out.examiners.begin(), out.examiners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return frame::written();
}

}  // namespace

Step read_session_people(Program& p, const SessionId& id, const store::SessionRecord& session, SessionPeople& out) {
  // Clears what an earlier call left, so a refusal returns empty lists.
  out = {};
  const std::optional<SessionId> held = frame::working_session(p);
  out.source = held && *held == id ? Source::WorkingFiles : Source::History;
  // The purge matters only for the history; a session still in the working files is read even when
  // this flag is set.
  if (out.source == Source::History && session.HistoryDeleted == "Y") {
    out.purged = true;
    return frame::refused();
  }
  return out.source == Source::WorkingFiles ? from_working_files(p, id, out) : from_history(p, id, session, out);
}

void sort_by_last_name(std::vector<CandidateRecord>& candidates) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) keys.emplace_back(platform::upper(candidates[i].LastName.trimmed()), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The records go to their places in the vector itself, one cycle of the order at a time (a
  // second vector of the records would be as large again).
  std::vector<std::size_t> from(keys.size());
  // from[i] is the old place of the record that belongs at i. Last names C, A, B give 1, 2, 0.
  for (std::size_t i = 0; i < keys.size(); ++i) from[i] = keys[i].second;
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    // Lifting out the first record leaves a gap that the rest of the cycle fills. For C, A, B: C
    // is set aside, A moves to 0, B to 1, and C lands in 2.
    CandidateRecord first = std::move(candidates[start]);
    std::size_t at = start;
    while (from[at] != start) {
      const std::size_t next = from[at];
      candidates[at] = std::move(candidates[next]);
      // An entry pointing to itself is done, so the outer loop does not walk the same cycle again.
      from[at] = at;
      at = next;
    }
    candidates[at] = std::move(first);
    from[at] = at;
  }
}

std::vector<SessionId> marked_sessions(Program& p) {
  std::vector<SessionId> marked;
  store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
  store::RecordFile& sessions = session.file;
  sessions.clear(store::Fill::Lowest);
  sessions.set(1);
  while (sessions.next()) {
    if (session.record.Marked != 0) marked.push_back(frame::session_of(session.record));
  }
  return marked;
}

StepResult run_step(Program& p, const std::function<Step()>& body, frame::StepOptions options) {
  // Kept outside the lambda because write_step returns only the end, while the failure text needs
  // the body's Step.
  Step last;
  const frame::StepEnd end = frame::write_step(p, [&] {
    last = body();
    return last;
  }, options);
  StepResult r{end, {}};
  if (end == frame::StepEnd::Failed) {
    // A failure of the body names its file; one of the commit belongs to no one file.
    r.failure = last.end == frame::StepEnd::Failed ? frame::failure_text(last)
                                                   : frame::failure_text(frame::failed_transaction(p.store.last_error()));
  }
  return r;
}

StepResult read_step(Program& p, const std::function<Step()>& body, frame::StepOptions options) {
  // Tells the refusal put in place of a finished read from one the body itself returned, which
  // reaches the caller as a refusal.
  bool read = false;
  StepResult r = run_step(p, [&]() -> Step {
    Step s = body();
    read = s.end == frame::StepEnd::Written;
    // Ended as a refusal without a word, the transaction is rolled back.
    return read ? frame::refused() : s;
  }, options);
  if (read) r.end = frame::StepEnd::Written;
  return r;
}

std::string session_name(const SessionId& id) { return platform::format_date_short(id.date) + ":" + id.letter.str(); }

std::string session_label(const SessionId& id) { return platform::format_date_full(id.date) + " " + id.letter.str(); }

std::string purged_text(const SessionId& id) {
  return "Cannot use a deleted session: the candidates of " + session_label(id) + " were purged from the history.";
}

}  // namespace koba::exchange
