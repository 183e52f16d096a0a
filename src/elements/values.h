// The eight examination elements and the values a candidate's element holds.
//
// Element n (1..8) is 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B: the n-th value of the record's element group
// and bit 1 << (n - 1) of every element set and class mask. 1A, 1B and 1C are the Morse-code
// elements, tested at 5, 13 and 20 words per minute.
//
// A value is one of:
// - blank: the element does not concern the candidate;
// - a status word of ELEMSTAT.DAT: "Wants", "Taking", "Grading" (pending), "Pass", "Fail",
//   "Exempt", "Credit" (final);
// - a CSCE date mm/dd/yy: credit from a certificate of an earlier session (final);
// - for 1A to 1C in a session with code slots, a slot value hh:mm-k (pending; slots/code_slots.h).
// Values are active for the session counters when they are "Wants", "Taking", "Grading",
// "Pass", "Fail" or a slot value.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "store/records.h"

namespace koba::elements {

using store::Short;
using store::Str;
using Elements = std::array<Str<8>, 8>;
using Mask = std::uint8_t;  // a set of elements

struct Element {
  std::string_view name;  // "1A" .. "4B"
  Mask bit;
  bool code;              // a Morse-code element
};
// The elements in record order (entry n - 1 is element n).
inline constexpr std::array<Element, 8> kElements = {{
    {"1A", 1, true}, {"1B", 2, true}, {"1C", 4, true}, {"2", 8, false},
    {"3A", 16, false}, {"3B", 32, false}, {"4A", 64, false}, {"4B", 128, false},
}};
[[nodiscard]] constexpr Mask bit_of(int n) { return kElements[static_cast<std::size_t>(n - 1)].bit; }

// The status words, in the key order of ELEMSTAT.DAT.
inline constexpr std::string_view kCredit = "Credit", kExempt = "Exempt", kFail = "Fail", kGrading = "Grading",
                                  kPass = "Pass", kTaking = "Taking", kWants = "Wants";

enum class Value : std::uint8_t { Blank, Wants, Taking, Grading, Pass, Fail, Exempt, Credit, CsceDate, Slot, Other };

// What element n's value is, in a session with `slots` code slots.
[[nodiscard]] Value value_kind(int n, const Str<8>& value, Short slots);
[[nodiscard]] bool is_pending(Value v);
[[nodiscard]] bool is_final(Value v);
[[nodiscard]] bool is_active(Value v);

}  // namespace koba::elements
