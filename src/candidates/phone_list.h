// The list "Update Candidate Phone Numbers" (PHONELIST): the current session's candidates in
// last-name order, with "Need" where a day or night telephone number is missing and the
// candidate's states at a glance. Enter or Ctrl-Enter opens the telephone form (PHONEUPD) on
// the highlighted candidate; Ins and Del only beep; typed letters look up a last name.
#pragma once
#include "frame/browse.h"
#include "frame/program.h"

namespace koba::candidates {

void PHONELIST(frame::Program& p);
[[nodiscard]] frame::BrowseDef phone_list(frame::Program& p);

}  // namespace koba::candidates
