// The session record: the form "Create/Modify/Delete Session" (GETSESSION) with its code-slot
// table, the removal of a deleted session's candidates from the history (DELSESSION) and the
// clearing of the current session (CLEARSESSION).
#pragma once
#include <cstdint>
#include <string>

#include "frame/form.h"
#include "frame/program.h"

namespace koba::sessions {

// The form on session record s (the session list's record; a new session's prepared values).
frame::Ended GETSESSION(frame::Program& p, store::SessionRecord& s, frame::Action request);
void DELSESSION(frame::Program& p);
void CLEARSESSION(frame::Program& p);

// The form's layout (for the form machinery and the tests). Fields are named after the record's
// members ("Date", "Letter", "Slots" ...); slot k's time, speed and maximum are the fields
// slot_field(k, SlotPart::Time) ("SlotTime3"), SlotPart::Wpm and SlotPart::Max.
[[nodiscard]] frame::FormDef session_form(store::SessionRecord& s);
enum class SlotPart : std::uint8_t { Time, Wpm, Max };
[[nodiscard]] std::string slot_field(int k, SlotPart part);

// Session letters are capitals A to Z and digits: they become part of file names and are handed
// to the backup command.
[[nodiscard]] bool valid_session_letter(char c);

}  // namespace koba::sessions
