#include "fees/fees.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "frame/messages.h"

namespace koba::fees {

namespace {

// The status words each set is made of.
constexpr std::string_view kTakenWords[] = {"Pass", "Fail", "Exempt"};
constexpr std::string_view kFeeWords[] = {"Pass", "Fail", "Taking", "Grading", "Credit", "Exempt"};

template <std::size_t N>
ElementSet holding(const Elements& elements, const std::string_view (&words)[N]) {
  ElementSet set = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return elements[i] == w; })) {
      set = static_cast<ElementSet>(set | (1u << i));
    }
  }
  return set;
}

}  // namespace

ElementSet taken(const Elements& elements) { return holding(elements, kTakenWords); }

bool only_novice_taken(const Elements& elements) { return (taken(elements) & ~kNoviceElements) == 0; }

bool fee_bearing(const Elements& elements) { return (holding(elements, kFeeWords) & kFeeElements) != 0; }

bool fee_to_collect(const store::CandidateRecord& candidate) {
  return candidate.FeePaid == 0 && fee_bearing(candidate.Elements);
}

bool OWEDMONEY(const store::CandidateRecord& candidate) {
  return !(candidate.Completed == "N") && only_novice_taken(candidate.Elements) && candidate.FeePaid != 0;
}

void collect_fee(frame::Program& p) {
  if (!fee_to_collect(p.HAM)) return;
  if (frame::ERRFUNC(p, frame::Msg::CollectFee, frame::Box::A) == screen::Key::CtrlEnter) p.HAM.FeePaid = p.SES.Fee;
}

}  // namespace koba::fees
