// The call-sign and call-area checks of the forms: NGCALL and NGDISTRICT show the operator's
// message when a value breaks the rule of callsigns/call_rules.h, and the form checks built on
// them.
#pragma once
#include <string_view>

#include "callsigns/call_rules.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::callsigns {

// 0 when the call is valid (or blank); otherwise shows "Invalid U.S. Call sign." and gives 1.
int NGCALL(frame::Program& p, std::string_view call);
// 0 when the call area is valid; otherwise shows message 34 and gives 1.
int NGDISTRICT(frame::Program& p, std::string_view area);

// Form checks over a record field.
[[nodiscard]] frame::LeaveCheck call_sign_check(store::Call& call);
[[nodiscard]] frame::LeaveCheck call_area_check(store::Str<2>& area);

}  // namespace koba::callsigns
