// Session fees: one fee per candidate registration, except that candidates who take only the
// Novice elements (1A and 2) pay nothing.
//
// The element sets of the fee rules (element i of 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B is bit
// 1 << (i - 1)):
// - taken: the elements holding "Pass", "Fail" or "Exempt";
// - only Novice elements taken: nothing is taken outside 1A and 2 (taking nothing counts too);
// - fee-bearing: one of 1B, 1C, 3A, 3B, 4A, 4B holds "Pass", "Fail", "Taking", "Grading",
//   "Credit" or "Exempt" ("Wants" and code-slot values do not count). A candidate who is not
//   fee-bearing is no-fee (the session's SES:NoFeeCount).
//
// The fee collection check runs before a session candidate is saved: a fee-bearing candidate
// who paid nothing is asked for the fee (message 33); Ctrl-Enter sets the session fee, Esc leaves
// $0.00. History records are not checked.
#pragma once
#include <array>
#include <cstdint>

#include "frame/program.h"

namespace koba::fees {

using Elements = std::array<store::Str<8>, 8>;
using ElementSet = std::uint8_t;

inline constexpr ElementSet kNoviceElements = 9;  // 1A and 2
inline constexpr ElementSet kFeeElements = 246;   // 1B, 1C, 3A, 3B, 4A and 4B

[[nodiscard]] ElementSet taken(const Elements& elements);
[[nodiscard]] bool only_novice_taken(const Elements& elements);
[[nodiscard]] bool fee_bearing(const Elements& elements);
[[nodiscard]] inline bool no_fee(const Elements& elements) { return !fee_bearing(elements); }

// Whether the fee collection check asks for this candidate's fee.
[[nodiscard]] bool fee_to_collect(const store::CandidateRecord& candidate);

// OWEDMONEY: a completed candidate who took only Novice elements and still holds a fee paid is
// owed a refund (the refund at completion was asked and the fee left as it was).
[[nodiscard]] bool OWEDMONEY(const store::CandidateRecord& candidate);

// The fee collection check on the session candidate in HAM (before its save, outside the save's
// step): message 33 when the fee is to be collected; Ctrl-Enter sets HAM:FeePaid to SES:Fee.
void collect_fee(frame::Program& p);

}  // namespace koba::fees
