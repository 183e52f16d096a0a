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
// The list's update procedure on the session record `listed` (the list's row; the form edits it):
// adds, changes or deletes it, and a change (or Ctrl-Enter on the row) makes it the current
// session. Done when the list's record was written or the session was made current.
frame::Ended SETSESSION(frame::Program& p, store::SessionRecord& listed, frame::Action request);

// The marking list. The caller puts the list's title into gMessage. Returns true when the
// operator went on with Enter (the caller then works on every marked session), false after Esc
// or when a session is current (message 26).
[[nodiscard]] bool SESSIONLIST2(frame::Program& p);
// Turns the mark of session record r over, on the record as now stored.
void MARKSESS(frame::Program& p, store::RecNo r);

// The layouts, for the list machinery (and their tests), on records of their own (`listed`). The
// marking list counts the sessions and the marked ones in `marking`, and says there whether the
// operator went on.
[[nodiscard]] frame::BrowseDef session_list(frame::Program& p, store::SessionRecord& listed, long total);
struct Marking {
  long total = 0, marked = 0;
  bool go_on = false;
};
[[nodiscard]] frame::BrowseDef marking_list(frame::Program& p, const store::SessionRecord& listed,
                                            const std::shared_ptr<Marking>& marking);

}  // namespace koba::sessions
