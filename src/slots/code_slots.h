// Code slots and the candidates placed in them.
//
// A code element of a candidate (1A, 1B, 1C, tested at 5, 13 and 20 WPM) names slot k of the
// session by the value hh:mm-k: the slot's start time with a leading zero, "-", the slot number
// without one (09:30-3, 13:45-12), so that the number stands in the 7th and 8th characters.
// Only slots 1 to SES:Slots are in use; a value naming any other slot is placed in none.
//
// Allocation places a candidate who wants code element n in the lowest-numbered open slot at
// the element's speed that has room, without a question. When none has room, the
// lowest-numbered slot without a speed is proposed (message 17) and, once the operator accepts,
// given the speed in the session record. The recount places candidates the same way, without
// asking and only in the record it rebuilds.
//
// The slot counts follow the candidates as their code elements change (UPDATECWCNTS). A slot
// without a fixed speed whose last candidate leaves is released for any speed; the caller shows
// message 18 for it once its write has committed.
#pragma once
#include <array>
#include <vector>

#include "frame/program.h"

namespace koba::slots {

using store::SessionRecord;
using store::Short;
using store::Str;

inline constexpr int kMaxSlots = 16;

// The speed of code element n (1..3) in words per minute.
[[nodiscard]] Short code_speed(int n);

// Whether a value has the form of a slot value: its first ":" is the 3rd character, its first
// "-" the 6th, and every character up to the last non-blank one is a blank, a digit, ":" or "-".
[[nodiscard]] bool is_slot_value(const Str<8>& value);
// The number in the 7th and 8th characters of a slot value; 0 when they hold none.
[[nodiscard]] int slot_number(const Str<8>& value);
// The slot a slot value names when that slot is in use (1..SES:Slots); 0 otherwise.
[[nodiscard]] int slot_in_use(const SessionRecord& s, const Str<8>& value);
// The value that names slot k (1..16) of the session.
[[nodiscard]] Str<8> slot_text(const SessionRecord& s, int k);

// Whether closed slots may take the candidate: a candidate who has already sat the test is
// counted in a slot even when it has closed since.
enum class ClosedSlots : std::uint8_t { Skipped, Counted };

// The slot allocation would choose for a speed: the lowest-numbered one at that speed with
// room, else the lowest-numbered one without a speed (`free`); slot 0 when there is neither.
struct SlotChoice {
  int slot = 0;
  bool free = false;
};
[[nodiscard]] SlotChoice choose_slot(const SessionRecord& s, Short speed, ClosedSlots closed);

// Interactive allocation (ALLOCATECW) for code element n (1..3) of the candidate being edited:
// the session record is read afresh; the chosen slot's value goes into gNewEl and its number is
// returned. A free slot is proposed with message 17 before anything is written; accepted
// (Ctrl-Enter), one step holds and re-reads the session record, checks that the slot is still
// free (or at this speed with room) and gives it the speed. Taken meanwhile, the choice is made
// again on the record as now stored. Returns -1 when the operator aborts (the proposed value
// stays in gNewEl), when no slot is open with room (message 16, the element is cleared) or when
// the write fails.
[[nodiscard]] int ALLOCATECW(frame::Program& p, int n);

// Allocation for the recount: places code element n in the record being rebuilt, giving a free
// slot the element's speed in it. Returns the slot, or -1 when none takes the candidate.
[[nodiscard]] int allocate_for_recount(SessionRecord& s, int n, ClosedSlots closed);

// The change of one code element at a candidate save: its value before and after, and whether
// the value after is a test result ("Pass" or "Fail": the candidate stays counted in the slot
// they sat).
struct CodeChange {
  Str<8> before, after;
  bool after_is_result = false;
};

// The slot counts (UPDATECWCNTS) for the three code elements of a save: a value that now names a
// slot in use counts one more there; a value that named one counts one less there, unless it
// became a result. Returns the slots released by the release rule, in the order released.
[[nodiscard]] std::vector<int> UPDATECWCNTS(SessionRecord& s, const std::array<CodeChange, 3>& changes);

// The release rule for slot k: a slot that holds nobody, has no fixed speed, has a speed and is
// not closed gets speed 0 again. True when it was released.
bool release_if_unused(SessionRecord& s, int k);
// The release rule over every slot in use; returns the slots released.
[[nodiscard]] std::vector<int> release_unused_slots(SessionRecord& s);

// Message 18 for each released slot of s (after the write that released them).
void tell_released(frame::Program& p, const SessionRecord& s, const std::vector<int>& released);

// The slots in use that hold more candidates than their maximum (SlotMax): a recount counts a
// candidate in the slot their value names however full it is, so a maximum lowered on the
// session form, or values typed at several stations at once, can leave a slot over it.
[[nodiscard]] std::vector<int> slots_over_maximum(const SessionRecord& s);
// The operator told which slots of s are over their maximum, with what to do (nothing when none),
// in boxes; and the same as the lines of a summary (none when no slot is over its maximum).
void tell_over_maximum(frame::Program& p, const SessionRecord& s);
[[nodiscard]] std::vector<std::string> over_maximum_lines(const SessionRecord& s);

}  // namespace koba::slots
