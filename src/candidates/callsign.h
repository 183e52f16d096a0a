// The U.S. call sign rule (NGCALL) and the call-area rule (NGDISTRICT), used by every form that
// takes a call sign or a call district, and their form checks.
//
// A call sign is valid when blank, or when it has at least four characters, its first digit
// splits it into a prefix of 1 or 2 capital letters within W, K, N or AA to AL and a suffix of
// 1 to 3 capital letters. A call area is "DX", "01" to "09", or "10" to "13".
#pragma once
#include <string_view>

#include "frame/form.h"
#include "frame/program.h"

namespace koba::candidates {

[[nodiscard]] bool valid_us_call(std::string_view call);
[[nodiscard]] bool valid_call_area(std::string_view area);

// 0 when the call is valid (or blank); otherwise shows "Invalid U.S. Call sign." and gives 1.
int NGCALL(frame::Program& p, std::string_view call);
// 0 when the call area is valid; otherwise shows message 34 and gives 1.
int NGDISTRICT(frame::Program& p, std::string_view area);

// Form checks over a record field.
[[nodiscard]] frame::LeaveCheck call_sign_check(store::Call& call);
[[nodiscard]] frame::LeaveCheck call_area_check(store::Str<2>& area);

}  // namespace koba::candidates
