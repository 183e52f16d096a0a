// Entering element values: the checks every form with element fields runs, the cursor rules that
// skip elements the licence covers, the two-character codes of lists and the pick lists of
// status words.
//
// A form that edits elements fills gNewEl from the record when it opens and places
// the cursor with FIRSTELEM and VALIDELEM; whenever the cursor arrives on element n by ordinary
// movement it goes to VALIDELEM(n, ...) instead; when element n is left, the typed text goes
// into gNewEl and, unless blank, CHECKELEM(n, which) runs; at completion CHECKELEM runs over
// every non-blank element in order and the first refusal stops the save.
//
// The entry check (CHECKELEM) accepts, in this order:
// - for a session candidate, a CSCE date mm/dd/yy from 0 to 365 days before the session day
//   (a certificate of an earlier session the same day counts), kept as typed; a later date or
//   any other date-like value with a "/" is refused with message 5 (two-digit
//   years 00 to 79 are 2000 to 2079). For a history record any valid date is accepted;
// - for 1A to 1C in a session with code slots: "W" (either case) allocates a slot
//   (slots/code_slots.h); a slot given by number (-2), by time (10:15) or both (10:15-2) becomes
//   the complete value hh:mm-k, refused with message 13 when the time is not the slot's, 14 when
//   the slot is at another speed (or has none yet), 15 when the slot is closed and the value was
//   not typed complete;
// - a status word: exactly as held in ELEMSTAT.DAT, or the first word that starts with the
//   typed first letter in capitals (p gives "Pass"); failing that the pick list (ECHOICES)
//   opens, and leaving it with Esc refuses the value.
// The accepted value is stored in gNewEl, and gNewEl is copied into the record's elements.
#pragma once
#include <optional>
#include <string>

#include "elements/values.h"
#include "frame/messages.h"
#include "frame/program.h"
#include "screen/keys.h"

namespace koba::elements {

// Whose elements a check works on: the current session's candidate (HAM) or a history record
// (VIC).
enum class Which : std::uint8_t { SessionCandidate = 0, HistoryRecord = 1 };
// The way the cursor travels: backwards after the keys that move back a field (Esc, Shift-Tab,
// Up, and Left), forwards otherwise.
enum class Direction : std::uint8_t { Forwards, Backwards };
[[nodiscard]] Direction direction_of(screen::Key key);

// ---- the rules, without a screen ----

// The date part of the entry check.
enum class DateCheck : std::uint8_t { Accepted, Refused, NotADate };
[[nodiscard]] DateCheck check_csce_date(store::Long session_date, Which which, const Str<8>& value);

// The code-slot part of the entry check for element n in the session s.
struct SlotEntry {
  enum Kind : std::uint8_t { NotASlot, Allocate, Refused, Accepted };
  Kind kind = NotASlot;
  frame::Msg message{};  // Refused: the slot's time or speed differs, or the slot is closed
  Str<8> value;     // Accepted: the complete slot value
};
[[nodiscard]] SlotEntry read_slot_entry(const store::SessionRecord& s, int n, const Str<8>& value);

// Whether a value as stored may stand in element n of a candidate of session s, for a record that
// comes from elsewhere (a session file): blank; a status word exactly as ELEMSTAT.DAT spells it; a
// CSCE date the entry check accepts for `which`; or, for 1A to 1C, the complete value of one of
// the session's slots at the element's speed, as the entry check completes it.
[[nodiscard]] bool valid_stored_value(const store::SessionRecord& s, int n, const Str<8>& value, Which which);

// The status-word part of the entry check, without its pick list: the word as ELEMSTAT.DAT
// holds it when typed exactly, else the first word that starts with the typed first letter in
// capitals. Without either, ELE:Status is left at the nearest word (where the pick list opens);
// `error` is the file's error when it could not be read.
struct StatusWord {
  std::optional<Str<8>> word;
  store::Err error = store::Err::None;
};
[[nodiscard]] StatusWord find_status_word(frame::Program& p, const Str<8>& typed);

// Whether value is a code-slot value of element n in the session s.
[[nodiscard]] bool ISCWSLOT(const store::SessionRecord& s, int n, const Str<8>& value);

// Where a candidate form starts: the index before the first pending element, else the last
// element with a final value, else 0 (the form adds 1).
[[nodiscard]] int FIRSTELEM(const Elements& elements, Short slots);

// The element the cursor goes to when it arrives on element n travelling `direction`, for a
// candidate holding `held_class`: n itself, or past the elements the class covers (0: the field
// before the element row, 9: the field after it).
[[nodiscard]] int VALIDELEM(int n, Direction direction, const Str<8>& held_class);

// Element n's value in two characters: a slot value's slot number right-aligned, " X" for
// "Credit", " C" for a CSCE date, blanks for blank, else a blank and the first character.
[[nodiscard]] std::string element_code(int n, const Str<8>& value, Short slots);

// ---- the checks with their messages and pick lists ----

// The entry check of element n (gNewEl): 1 accepted, 0 refused (message shown, or the pick list
// left with Esc).
[[nodiscard]] int CHECKELEM(frame::Program& p, int n, Which which);
// The entry check over every non-blank element of gNewEl in order, up to the first refused: its
// number, or 0 when all are accepted. A status word met again in the run is not looked up again.
[[nodiscard]] int check_elements(frame::Program& p, Which which);
// The date and slot part: 1 accepted, -1 refused (message shown), 0 neither date nor slot.
[[nodiscard]] int EDITELEM(frame::Program& p, int n, Which which);
// The slot part: 1 accepted, -1 refused (message shown), 0 not a slot entry.
[[nodiscard]] int CWELEM(frame::Program& p, int n);

// The pick lists of status words, opened at the word in ELE:Status (or the first): Enter leaves
// the chosen word in ELE:Status (true); Esc chooses none (false). ECHOICES serves the element
// fields, ECHOICES2 the Value field of the Element Status browse.
[[nodiscard]] bool ECHOICES(frame::Program& p);
[[nodiscard]] bool ECHOICES2(frame::Program& p);

}  // namespace koba::elements
