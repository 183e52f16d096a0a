// Choosing the current session: the session list (RESTSESSION, SESSIONLIST), its update
// procedure (SETSESSION), which adds, changes, deletes or chooses a session and replaces the
// working files as a whole, and the marking list for batch operations (SESSIONLIST2,
// MARKSESS).
#pragma once
#include <memory>

#include "frame/browse.h"
#include "frame/program.h"

namespace koba::sessions {

void RESTSESSION(frame::Program& p);
void SESSIONLIST(frame::Program& p);
void SETSESSION(frame::Program& p);

// The marking list. The caller puts the list's title into gMessage. Returns true when the
// operator went on with Enter (the caller then works on every marked session), false after Esc
// or when a session is current (message 26).
[[nodiscard]] bool SESSIONLIST2(frame::Program& p);
void MARKSESS(frame::Program& p);

// The layouts, for the list machinery (and their tests). The marking list counts the sessions
// and the marked ones in `marking`, and says there whether the operator went on.
[[nodiscard]] frame::BrowseDef session_list(frame::Program& p, long total);
struct Marking {
  long total = 0, marked = 0;
  bool go_on = false;
};
[[nodiscard]] frame::BrowseDef marking_list(frame::Program& p, const std::shared_ptr<Marking>& marking);

}  // namespace koba::sessions
