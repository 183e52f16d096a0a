/*
 * Gives out candidates' sequence numbers, and reads and changes session records without disturbing
 * SES on the way. Both forms of edit_session_record hold and find the record, by session or by
 * record number, and leave the rest to edit_and_put. That runs the edit, writes the record and
 * leaves the update of SES to the function handed to written().
 */
#include "frame/session_record.h"

namespace koba::frame {

void SequenceNumbers::hold(int n) {
  // A number out of range leaves last_ alone too, so the round goes on from where it was.
  if (n <= 0 || n > max_) return;
  held_.set(static_cast<std::size_t>(n));
  last_ = n;
}

int SequenceNumbers::next() {
  if (max_ <= 0) return 0;
  const int first = last_ >= max_ ? 1 : last_ + 1;
  int given = first;
  for (int i = 0; i < max_; ++i) {
    // With a maximum of 5 and 4 given last, first is 5 and the numbers tried are 5, 1, 2, 3, 4.
    const int n = (first - 1 + i) % max_ + 1;
    if (!held_.test(static_cast<std::size_t>(n))) {
      given = n;
      break;
    }
  }
  hold(given);
  return given;
}

using store::FileId;
using store::SessionRecord;

namespace {

// The held record in `own` edited and written (see edit_session_record).
Step edit_and_put(store::OwnRecord<SessionRecord>& own, bool found, const SessionEdit& edit, Step if_missing) {
  store::RecordFile& f = own.file;
  if (!found) {
    // The result is made before release(), while the error is still that of the read.
    Step s = f.error() == store::Err::RecordNotFound ? std::move(if_missing) : failed(f);
    f.release();
    return s;
  }
  Step s = edit(own.record);
  if (s.end != StepEnd::Written) {
    f.release();
    return s;
  }
  if (!f.put()) return failed(f);
  // The record is captured by value because `own` is gone by the time this runs; which session is
  // current is asked only then.
  return written([record = own.record, then = std::move(s.tell)](Program& q) {
    if (session_of(record) == current_session(q)) q.SES = record;
    if (then) then(q);
  });
}

}  // namespace

bool read_current_session(Program& p) {
  if (p.gSesDate == 0) return false;
  const std::optional<SessionRecord> record = read_session_record(p, current_session(p));
  if (!record) return false;
  p.SES = *record;
  return true;
}

std::optional<SessionRecord> read_session_record(Program& p, const SessionId& s) {
  store::OwnRecord<SessionRecord> own(p.store, FileId::Session);
  // The date and letter are the key the read looks for, so they are set before get().
  own.record.Date = s.date;
  own.record.Letter = s.letter;
  if (!own.file.get(1)) return std::nullopt;
  return own.record;
}

Step edit_session_record(Program& p, const SessionId& s, const SessionEdit& edit, Step if_missing) {
  store::OwnRecord<SessionRecord> own(p.store, FileId::Session);
  own.record.Date = s.date;
  own.record.Letter = s.letter;
  // The hold is asked for before the read, so that the record edited is the one held.
  own.file.hold(store::Wait::No);
  const bool found = own.file.get(1);
  return edit_and_put(own, found, edit, std::move(if_missing));
}

Step edit_session_record(Program& p, store::RecNo r, const SessionEdit& edit, Step if_missing) {
  store::OwnRecord<SessionRecord> own(p.store, FileId::Session);
  own.file.hold(store::Wait::No);
  const bool found = own.file.get_recno(r);
  return edit_and_put(own, found, edit, std::move(if_missing));
}

}  // namespace koba::frame
