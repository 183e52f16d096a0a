// " Open/Close Code Slots " (CODESLOTMNT): the current session's sixteen slots, two to a line,
// with an editable status for each slot in use: "O" open, "C" closed, "K" kept (left alone by
// the automatic closing). Enter on the last slot in use completes the screen (VALIDSLOT2).
//
// Saving writes the statuses the operator changed and nothing else: the session record is held
// and read again, every slot the operator left alone keeps its stored status (another station's
// change, or the automatic closing), and the counters stay as stored. Only a slot changed both
// here and elsewhere to different statuses, or a slot table redefined meanwhile, makes the save
// "CHANGED BY ANOTHER STATION": the stored statuses are shown and the operator goes on from them.
#pragma once
#include <array>
#include <string_view>

#include "frame/form.h"
#include "frame/program.h"

namespace koba::slots {

using Statuses = std::array<store::Str<1>, 16>;
// A slot's statuses, as the screen offers them.
inline constexpr std::array<std::string_view, 3> kSlotStatuses{"C", "O", "K"};

void CODESLOTMNT(frame::Program& p);
// The check of slot k's status field: the last slot in use goes to completion.
[[nodiscard]] frame::Leave VALIDSLOT2(const store::SessionRecord& s, int k);

// The statuses to store for slots 1..slots: the operator's where the operator changed a slot
// (edited differs from opened), the stored ones elsewhere. `conflict` when a slot changed here
// was also changed in the stored record, to another status than the operator's.
struct StatusMerge {
  Statuses statuses;
  bool conflict = false;
};
[[nodiscard]] StatusMerge merge_slot_statuses(const Statuses& opened, const Statuses& edited, const Statuses& stored,
                                              int slots);

}  // namespace koba::slots
