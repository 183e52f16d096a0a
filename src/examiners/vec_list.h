// The coordinator pick list "Select VEC" (VECLIST) over VECLIST.DAT, used by the session and
// configuration forms to choose a session's coordinator: Enter leaves the chosen coordinator in
// the buffer (true); Esc chooses none (false). Ins and Del only beep: the coordinators are
// supplied and only read.
#pragma once
#include "frame/browse.h"
#include "frame/program.h"

namespace koba::examiners {

[[nodiscard]] bool VECLIST(frame::Program& p);
[[nodiscard]] frame::BrowseDef vec_list();

// The stored examiner list of session record s (Alt-V on the session form).
void SHOW_VES(frame::Program& p, const store::SessionRecord& s);

}  // namespace koba::examiners
