// The session form's rules for the code-slot table (VALIDSLOTS):
// - after the "Code slots" count: slot 1 gets speed 20 and the configured capacity where they
//   are 0; with no slots the cursor leaves the table;
// - after a slot's WPM: the speed must be 0, 5, 13 or 20; a speed the operator changed becomes
//   the slot's fixed speed, while one left as the form read it keeps the fixed speed read with
//   it (a speed the allocation gave stays free, and the slot is released when its last
//   candidate leaves);
// - after a slot's Max left with Enter: the next slot in use is prepared (time one interval
//   later, or 45 minutes when the interval is 0; speed 20 -> 13 -> 5 -> 20; the same capacity),
//   each only where it is 0; past the last slot the cursor leaves the table;
// - after the record is saved: slots beyond the count are cleared, unless one still holds
//   candidates (the count is raised to it and message 12 follows), and every closed slot in use
//   is opened again.
#pragma once
#include "store/records.h"

namespace koba::slots {

// A speed a slot may have, fixed or given by the allocation: 0 (none yet), 5, 13 or 20 WPM.
[[nodiscard]] bool valid_slot_speed(store::Short wpm);

// After the count. Returns false when the session has no slots (the cursor goes past the table).
bool slot_count_entered(store::SessionRecord& s, const store::DefaultsRecord& d);
// After slot k's WPM (k 1..16), `as_read` the record as the form read it. Returns false for a
// speed that is not allowed.
bool slot_speed_entered(store::SessionRecord& s, int k, const store::SessionRecord& as_read);
// After slot k's Max. Returns false when slot k + 1 is not in use (the cursor goes past).
bool slot_max_entered(store::SessionRecord& s, int k, const store::DefaultsRecord& d);
// After the save. Returns true when a slot beyond the count holds candidates (message 12 is due).
bool settle_slot_table(store::SessionRecord& s);

}  // namespace koba::slots
