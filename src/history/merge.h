// Merging the current session into the candidate history (MERGESESSION) and purging sessions'
// candidates from it (PURGESESSION).
//
// The merge recounts the session first, then, in one step: removes the session's earlier
// history records (when it was merged before and the operator agreed to overwrite them),
// copies every working candidate with its notes into the history in last-name order (a printed
// certificate "P" stored as "Y"), writes the examiners of ATTVE.DAT in call order into the
// session record's list (at most 50; the operator is told when there were more), sets the
// session merged (SES:Unmerged 0) and empties both working files. A crash or a full disk
// therefore leaves the session either merged or untouched. Afterwards no session is current. A
// recount whose sort found the working files damaged, or could not check them, stops the merge.
//
// The purge removes each marked session's candidates from the history (one step per session,
// which also unmarks it and sets SES:HistoryDeleted "Y"), then packs the history with the sort
// program ("kobasort HISTORY"), even when nothing was marked. A session that the working files
// hold (a station works on it) is left as it is, marked, and the operator is told.
//
// Both show their progress in one window (frame/progress_window.h) and end with what they did
// there: the candidates and examiners merged; the sessions and candidates purged, and what the
// sort found when it is not as it should be. A purge that did not go as it should is logged.
#pragma once
#include <string_view>

#include "frame/program.h"
#include "frame/write.h"
#include "platform/progress.h"

namespace koba::history {

void MERGESESSION(frame::Program& p);
void PURGESESSION(frame::Program& p);

// The merge's step without its questions and windows, for the menu and for the import (which
// merges an imported session as a first merge): inside the caller's step. `replace` removes the
// session's earlier history records first. `examiners_dropped` tells how many examiners beyond
// the 50 a session record holds were left out.
// The candidates copied are counted off in `progress`, when given. With `recount`, the session's
// counters are rebuilt in the same pass, from the candidates as they are copied (as
// elements::recount_step would from the working files).
[[nodiscard]] frame::Step merge_working_files(frame::Program& p, bool replace, long& examiners_dropped,
                                              platform::Progress* progress = nullptr, bool recount = false);

// The number of examiners a session record holds.
inline constexpr int kSessionExaminers = 50;

inline constexpr std::string_view kMergeWorkingFiles = "Merging empties every station's working files.";

}  // namespace koba::history
