// The VE sign-off lists (SIGNEDLIST): for the sessions the operator marks, every examiner with
// the candidates whose certificate or Form 610 the examiner signed, read from the history, into
// the text file SIGNLIST.TXT in the data folder (lines ending CR LF, no trailing blanks).
//
// Each examiner's list starts on a page of its own (a form feed) with the examiner's name, call
// and address from the register (blank when not registered); the examiner's signatures follow
// session by session, each session under a heading of its own, each candidate once: "CSCE",
// "Form 610", or "CSCE and Form 610" when the examiner signed both. A Form 610 signature counts
// only where the candidate had a Form 610 (due or printed). The table of signatures
// grows with the history; nothing limits it but memory.
//
// Only without a current session. The file is written whole, in place of the last one; only
// once it is written are the sessions' marks cleared (in one step), so a list that could not be
// written leaves the sessions marked for the next try; a notice says what was written
// ("Written to SIGNLIST.TXT (12 examiners)"). Nothing is printed.
#pragma once
#include <string_view>

#include "frame/program.h"

namespace koba::reports {

inline constexpr std::string_view kSignListFile = "SIGNLIST.TXT";

void SIGNEDLIST(frame::Program& p);

}  // namespace koba::reports
