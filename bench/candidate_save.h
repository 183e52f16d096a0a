// A candidate's save as the registration and grading forms make it, for the benchmarks: one step
// that holds the candidate, reads it again, writes it and moves the session's counters with it.
#pragma once
#include <cstdlib>

#include "elements/counts.h"
#include "frame/write.h"

namespace koba::bench {

// The change one save makes: element 3A of a candidate between "Taking" and "Pass".
inline void flip(store::CandidateRecord& c) { c.Elements[4] = c.Elements[4] == "Pass" ? "Taking" : "Pass"; }

// Saves the current session's candidate `recno` with element 3A flipped; stops the benchmark
// when the step is not written.
inline void save_candidate(frame::Program& p, store::RecNo recno) {
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
  (void)candidate.file.get_recno(recno);
  const store::CandidateRecord before = candidate.record;
  store::CandidateRecord after = before;
  flip(after);
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    candidate.file.hold(store::Wait::No);
    if (!candidate.file.get_recno(recno)) return frame::failed(candidate.file);
    candidate.record = after;
    if (!candidate.file.put()) return frame::failed(candidate.file);
    return elements::UPDATECOUNTS(p, frame::Action::Change, before, after, elements::Which::SessionCandidate);
  }, {.working_files = frame::WorkingFiles::Checked, .stop_box = false});
  if (end != frame::StepEnd::Written) std::abort();
}

}  // namespace koba::bench
