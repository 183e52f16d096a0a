// The session records. SES is the current session's record as this station last read or wrote
// it: program state, which the status line, the forms and the lists show. Nothing else is read
// into it: a look at another session's record, or a step that changes a session record, works on
// a record of its own (the file bound to it for the while), and a step that wrote the current
// session's record hands the record to SES once it has committed.
#pragma once
#include <bitset>
#include <functional>
#include <optional>

#include "frame/program.h"
#include "frame/write.h"

namespace koba::frame {

struct SessionId {
  store::Long date = 0;
  store::Str<1> letter;
  bool operator==(const SessionId&) const = default;
};

[[nodiscard]] inline SessionId session_of(const store::SessionRecord& s) { return {s.Date, s.Letter}; }
// The current session (date 0 when there is none).
[[nodiscard]] inline SessionId current_session(const Program& p) { return {p.gSesDate, p.gSesLetter}; }

// The sequence numbers of one session's candidates, 1 to the session's SeqMax: a number is
// given after the one given (or held) last, round to 1 again after the largest, passing over
// every number a candidate holds, so that no two candidates share one while a number is free;
// only when every number is held is the one after the last given again. Without a maximum
// (SeqMax 0) the session does not number its candidates and 0 is given.
class SequenceNumbers {
 public:
  explicit SequenceNumbers(int max) : max_(max) {}
  // A number a candidate holds, in the order the candidates were added; 0 holds nothing.
  void hold(int n);
  // The next number to give, held from now on.
  [[nodiscard]] int next();

 private:
  int max_;
  int last_ = 0;
  std::bitset<256> held_;
};

// Reads the current session's record into SES; false, SES unchanged, when there is none.
[[nodiscard]] bool read_current_session(Program& p);

// The stored record of session s (SES is left alone); nothing when there is none or it cannot be
// read, SESSION()'s error saying which (RecordNotFound or the store's error).
[[nodiscard]] std::optional<store::SessionRecord> read_session_record(Program& p, const SessionId& s);

// Inside a step: holds and reads the record of session s (or the record numbered r) into a record
// of the step's own, lets `edit` change it, and writes it. What `edit` returns is the step's
// result: a refusal or a failure is returned as it is, the record not written. Without such a
// record `edit` is not run and the result is `if_missing` (a refusal unless the caller says what
// a missing record means); any other store error fails the step (a hold at another station
// makes the step wait and run again). Once a written step has committed, SES takes the record as
// written when it is the current session's, and then what `edit` had to tell is told.
using SessionEdit = std::function<Step(store::SessionRecord&)>;
[[nodiscard]] Step edit_session_record(Program& p, const SessionId& s, const SessionEdit& edit, Step if_missing = refused());
[[nodiscard]] Step edit_session_record(Program& p, store::RecNo r, const SessionEdit& edit, Step if_missing = refused());

}  // namespace koba::frame
