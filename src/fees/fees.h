// Session fees: one fee per candidate registration, except that candidates who take only the
// Novice elements (1A and 2) pay nothing.
//
// One rule decides both whether a fee is due and whether a fee paid is owed back, so that no
// candidate is asked for the fee and then offered it back: a candidate is fee-bearing when one
// of 1B, 1C, 3A, 3B, 4A, 4B holds "Pass", "Fail", "Taking", "Grading", "Credit" or "Exempt"
// (element i of 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B is bit 1 << (i - 1)). "Wants" and code-slot values
// do not count (nothing is sat yet), nor do CSCE dates (the session that issued the certificate
// was paid for it); a credit does, as the team files the upgrade it brings like one passed here.
// A candidate who is not fee-bearing is no-fee (the session's SES:NoFeeCount).
//
// The fee collection check runs before a session candidate is saved: a fee-bearing candidate
// who paid nothing is asked for the fee (message 33); Ctrl-Enter sets the session fee, Esc leaves
// $0.00. History records are not checked. A completed candidate who is no-fee and paid is asked
// about the refund at completion (message 21), and owed it while the fee is kept.
#pragma once
#include <array>
#include <cstdint>

#include "frame/program.h"

namespace koba::fees {

using Elements = std::array<store::Str<8>, 8>;
using ElementSet = std::uint8_t;

inline constexpr ElementSet kFeeElements = 246;  // 1B, 1C, 3A, 3B, 4A and 4B

[[nodiscard]] bool fee_bearing(const Elements& elements);
[[nodiscard]] inline bool no_fee(const Elements& elements) { return !fee_bearing(elements); }

// Whether the fee collection check asks for this candidate's fee.
[[nodiscard]] bool fee_to_collect(const store::CandidateRecord& candidate);

// OWEDMONEY: a completed candidate who is no-fee and still holds a fee paid is owed a refund (the
// refund at completion was asked and the fee left as it was).
[[nodiscard]] bool OWEDMONEY(const store::CandidateRecord& candidate);

// The fee collection check on the session candidate in HAM (before its save, outside the save's
// step): message 33 when the fee is to be collected; Ctrl-Enter sets HAM:FeePaid to SES:Fee.
void collect_fee(frame::Program& p);

}  // namespace koba::fees
