/*
 * Moves one session's candidates and examiners into and out of the working files and removes its
 * candidates from the history. Loading empties the files first, copies the history candidates
 * through memory, writes the examiners from the session record's list and records the owner last.
 * Each step returns at the first file error, so the owner is recorded only after all the writes
 * before it succeeded.
 */
#include "sessions/working_set.h"

#include <algorithm>
#include <vector>

#include "frame/messages.h"
#include "frame/session_record.h"
#include "frame/startup.h"

namespace koba::sessions {

using frame::Program;
using frame::Step;

Step empty_working_files(Program& p) {
  if (!p.VICTIMS().erase_all()) return frame::failed(p.VICTIMS());
  if (!p.ATTVE().erase_all()) return frame::failed(p.ATTVE());
  return frame::keep_working_session(p, std::nullopt);
}

Step load_working_files(Program& p, const store::SessionRecord& session) {
  const SessionId id = frame::session_of(session);
  if (Step s = empty_working_files(p); s.end != frame::StepEnd::Written) return s;
  {
    // The session's candidates read from the history first (at most a session's 999), so that
    // one without a sequence number is given one that none of the others holds.
    std::vector<store::CandidateRecord> people;
    // At least 16 places are reserved, which also keeps a zero or negative CandCount from becoming
    // a huge unsigned size.
    people.reserve(static_cast<std::size_t>(std::max<store::Short>(session.CandCount, 16)));
    store::CandidateRecord candidate;
    frame::SequenceNumbers numbers(session.SeqMax);
    {
      // The same buffer serves both files in turn: this binding ends with the inner block, before
      // the buffer is bound to the working file.
      const store::BufferBinding from(p.store, store::FileId::Victimg, candidate);
      store::RecordFile& history = p.VICTIMG();
      candidate.SesDate = id.date;
      candidate.SesLetter = id.letter;
      history.set(3);
      history.expect(session.CandCount + 1L);
      while (history.next() && candidate.SesDate == id.date && candidate.SesLetter == id.letter) {
        // Every number must be held before the first one is handed out below, otherwise a new
        // number could equal that of a candidate read later.
        numbers.hold(candidate.SeqNo);
        people.push_back(candidate);
      }
      // The loop also ends when a read fails, so the error is looked at here; NotAvailable is
      // accepted as the normal end of the records.
      if (history.error() != store::Err::None && history.error() != store::Err::NotAvailable) return frame::failed(history);
    }
    const store::BufferBinding to(p.store, store::FileId::Victims, candidate);
    for (const store::CandidateRecord& c : people) {
      candidate = c;
      // Only the working copy changes; the history record keeps its "Y".
      if (candidate.CsceState == "Y") candidate.CsceState = "P";
      if (candidate.SeqNo == 0) candidate.SeqNo = static_cast<store::Byte>(numbers.next());
      if (!p.VICTIMS().add()) return frame::failed(p.VICTIMS());
    }
  }
  store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
  // A VeCount above 50 loads the first 50 entries, and one of zero or less loads none.
  for (int i = 0; i < session.VeCount && i < 50; ++i) {
    const auto n = static_cast<std::size_t>(i);
    store::AttendRecord& a = examiner.record;
    // Starts from a blank record so that nothing of the previous examiner is carried over.
    a = store::AttendRecord{};
    a.Call = session.VeCall[n];
    const store::Str<1>& flag = session.VeFlag[n];
    a.Class = flag == "G" ? "General" : flag == "A" ? "Advanced" : flag == "E" ? "Extra" : "";
    a.SesDate = id.date;
    a.SesLetter = id.letter;
    if (!examiner.file.add()) return frame::failed(examiner.file);
  }
  return frame::keep_working_session(p, id);
}

// `removed` is added to, not reset, so the caller sets its starting value; after a failure it
// holds the number erased up to then.
Step delete_history_of(Program& p, const SessionId& s, long* removed) {
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victimg);
  store::RecordFile& history = candidate.file;
  candidate.record.SesDate = s.date;
  candidate.record.SesLetter = s.letter;
  history.set(3);
  // Read forward while the date is the session's; other letters of that date are passed over.
  while (history.next() && candidate.record.SesDate == s.date) {
    if (candidate.record.SesLetter != s.letter) continue;
    if (!history.erase()) return frame::failed(history);
    if (removed != nullptr) ++*removed;
  }
  if (history.error() != store::Err::None && history.error() != store::Err::NotAvailable) return frame::failed(history);
  return frame::written();
}

store::SessionRecord leaving_record(Program& p, const SessionId& s, bool& stored) {
  const std::optional<store::SessionRecord> record = frame::read_session_record(p, s);
  stored = record.has_value();
  if (record) return *record;
  store::SessionRecord unknown;
  unknown.Date = s.date;
  unknown.Letter = s.letter;
  unknown.Unmerged = -1;
  return unknown;
}

Step give_up_unmerged(Program& p, const SessionId& s) {
  // The edit works on the stored record; without one the step ends with RecordNotFound.
  return frame::edit_session_record(p, s, [](store::SessionRecord& record) {
    record.Unmerged = 0;
    return frame::written();
  }, frame::failed(store::FileId::Session, store::Err::RecordNotFound));
}

// Leaves the working files and their recorded owner alone; emptying them is a separate call.
void no_current_session(Program& p) {
  p.gSesDate = 0;
  p.gSesLetter = "?";
  frame::blank_status_rows(p);
}

}  // namespace koba::sessions
