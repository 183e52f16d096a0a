// The session record: the form "Create/Modify/Delete Session" (GETSESSION) with its code-slot
// table, the removal of a deleted session's candidates from the history (DELSESSION) and the
// clearing of the current session (CLEARSESSION).
#pragma once
#include "frame/form.h"
#include "frame/program.h"

namespace koba::sessions {

void GETSESSION(frame::Program& p);
void DELSESSION(frame::Program& p);
void CLEARSESSION(frame::Program& p);

// The form's layout (for the form machinery and the tests). Field indices of the slot table:
// slot k's time, speed and maximum are fields slot_field(k, 0..2).
[[nodiscard]] frame::FormDef session_form(frame::Program& p);
[[nodiscard]] constexpr int slot_field(int k, int part) { return 19 + (k - 1) * 3 + part; }
inline constexpr int kSlotCountField = 18;
inline constexpr int kLetterField = 1;

// Session letters are capitals A to Z and digits: they become part of file names and are handed
// to the backup command.
[[nodiscard]] bool valid_session_letter(char c);

}  // namespace koba::sessions
