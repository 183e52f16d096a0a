/*
 * Decides from the eight element statuses whether a candidate owes the session fee or is owed it
 * back, and asks for it when due. Both questions mask the same bit set with kFeeElements.
 */
#include "fees/fees.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "frame/messages.h"

namespace koba::fees {

namespace {

// The status words that make an element fee-bearing.
constexpr std::string_view kFeeWords[] = {"Pass", "Fail", "Taking", "Grading", "Credit", "Exempt"};

ElementSet holding_fee_words(const Elements& elements) {
  ElementSet set = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (std::any_of(std::begin(kFeeWords), std::end(kFeeWords), [&](std::string_view w) { return elements[i] == w; })) {
      set = static_cast<ElementSet>(set | (1u << i));
    }
  }
  return set;
}

}  // namespace

// "Pass" in 1A and in 2 sets bits 1 and 8, together 9; 9 & 246 is 0, so no fee. "Pass" in 1B sets
// bit 2, which the mask keeps.
bool fee_bearing(const Elements& elements) { return (holding_fee_words(elements) & kFeeElements) != 0; }

bool fee_to_collect(const store::CandidateRecord& candidate) {
  return candidate.FeePaid == 0 && fee_bearing(candidate.Elements);
}

bool OWEDMONEY(const store::CandidateRecord& candidate) {
  return !(candidate.Completed == "N") && no_fee(candidate.Elements) && candidate.FeePaid != 0;
}

void collect_fee(frame::Program& p) {
  if (!fee_to_collect(p.HAM)) return;
  if (frame::ERRFUNC(p, frame::Msg::CollectFee, frame::Box::A) == screen::Key::CtrlEnter) p.HAM.FeePaid = p.SES.Fee;
}

}  // namespace koba::fees
