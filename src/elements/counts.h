// The session counters: candidates, completions, the no-fee candidates, certificates and Forms
// 610 waiting, new licences by class, per element the candidates active on it, passed and
// failed, and per code slot the candidates placed in it.
//
// Every candidate save keeps them step by step (UPDATECOUNTS): inside the save's step, after the
// candidate record has been added, written or deleted, the session record is held, read again,
// adjusted by the difference between the record before and after, and written; a save that is
// refused or fails therefore changes no counter. A completed candidate counts in the counter of
// their new class; a candidate not completed counts in none. The fee collection check
// (fees/fees.h) asks its question before the save's step begins.
//
// A session holds at most 999 candidates (kMaxSessionCandidates), as its counts show in three
// digits on the status line and in the reports: a save that would add one more is refused, and
// a session file with more is not imported. No counter ever wraps: a count stops at the largest
// (or smallest) a counter holds, whatever the records (the recount, of any number of candidates).
//
// " Recompute Session Counts " (UNFUBAR) rebuilds them from the working files, after the sort
// program has checked those. It differs from the step-by-step counts in one documented way: a
// code element holding "Wants", "Taking", "Grading", "Pass" or "Fail" is placed in a slot of its
// speed (the first open one with room; for anything but "Wants", closed ones too), where the
// step-by-step counts place only slot values; and a slot value that became "Pass" or "Fail"
// stays counted in its slot step by step until the next recount.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "elements/entry.h"
#include "frame/program.h"
#include "frame/write.h"
#include "platform/progress.h"

namespace koba::elements {

using store::CandidateRecord;
using store::SessionRecord;

inline constexpr int kMaxSessionCandidates = 999;
inline constexpr std::string_view kNoMoreCandidates = "A session has room for 999 candidates; no more can be added.";

// The counter changes of one save in the session record s, without the unmerged count: `mode`
// is Add (before is not used), Change or Delete (after is not used). Returns whether the
// candidate changed at all and the slots released.
struct CountChange {
  bool changed = false;
  std::vector<int> released;
};
[[nodiscard]] CountChange count_change(SessionRecord& s, frame::Action mode, const CandidateRecord& before,
                                       const CandidateRecord& after);

// The counters of a save (see above), run inside the caller's step after the candidate's write.
// SessionCandidate: the current session, whose unmerged count rises by one for a changed
// candidate (unless -1). HistoryRecord: the session the history record names. The step's result
// is the caller's to return: once it commits, SES holds the current session's record as now
// stored and message 18 follows for each slot released. An add to a session that holds
// kMaxSessionCandidates already is refused (kNoMoreCandidates is shown after the rollback).
[[nodiscard]] frame::Step UPDATECOUNTS(frame::Program& p, frame::Action mode, const CandidateRecord& before,
                                       const CandidateRecord& after, Which which);

// A candidate who is not completed has no new class (the form sets this before the save).
void settle_new_class(CandidateRecord& candidate);

// The recount: every counter zeroed, then each examiner and candidate of the session counted.
void zero_counters(SessionRecord& s);
void count_candidate(SessionRecord& s, const CandidateRecord& candidate);
// What ends a recount of a session held today: the code slots it left empty released, told of
// (message 18) once the caller's step commits.
[[nodiscard]] frame::Step release_free_slots(frame::Program& p, SessionRecord& record);

// The recount of the current session as one step, without the sort program: the session record
// held, its counters rebuilt from the working files, free slots released when the session is
// today (message 18 after the write), the unmerged count raised (unless -1). Its candidates are
// counted off in `progress`, when given.
[[nodiscard]] frame::StepEnd recount_session(frame::Program& p, platform::Progress* progress = nullptr);

// How the working files are checked and packed before the recount: by the sort program run as a
// child ("kobasort ACTIVE"), as " Recompute Session Counts " does, or by this station's own store
// (the merge: two small files, done without starting a process).
enum class WorkingSort : std::uint8_t { SortProgram, InProcess };

// The recount with the working files checked first: message 3 without a current session; otherwise
// the working files checked and packed (see WorkingSort; frame/sorting.h), then the recount
// and the status line drawn, both shown in `progress`. What the sort found that is not as it
// should be goes into `remarks` (and the log); a sort that could not do both files stops before
// the recount, and `remarks` say why. True when the counters were rebuilt.
// The working files checked and packed as the recount does first; true when both were.
[[nodiscard]] bool check_working_files(frame::Program& p, platform::Progress& progress,
                                       std::vector<std::string>& remarks, WorkingSort how);
[[nodiscard]] bool recompute_session_counts(frame::Program& p, platform::Progress& progress,
                                            std::vector<std::string>& remarks,
                                            WorkingSort how = WorkingSort::SortProgram);
// The same in a progress window of its own, which shows the remarks, if any, before it closes.
[[nodiscard]] bool recompute_session_counts(frame::Program& p);
// " Recompute Session Counts ": the recount in its window, which ends with what was counted and
// which code slots it found holding more candidates than their maximum.
void UNFUBAR(frame::Program& p);

}  // namespace koba::elements
