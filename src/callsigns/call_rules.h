// The U.S. call sign rule and the call-area rule as pure functions, for the forms (through
// NGCALL and NGDISTRICT) and for the files that carry call signs (filing data, session import).
//
// A call sign is valid when blank, or when it has at least four characters, its first digit
// splits it into a prefix of 1 or 2 capital letters within W, K, N or AA to AL and a suffix of
// 1 to 3 capital letters. A call area is "DX", "01" to "09", or "10" to "13".
//
// An FCC Registration Number (FRN) is 10 digits (leading zeros included). An e-mail address has
// one "@" with text before it, and after it a domain holding a dot with text on both sides of
// it; no blank anywhere. Blank, either one is valid: it was not given.
#pragma once
#include <string_view>

namespace koba::callsigns {

[[nodiscard]] bool valid_us_call(std::string_view call);
[[nodiscard]] bool valid_call_area(std::string_view area);
[[nodiscard]] bool valid_frn(std::string_view frn);
[[nodiscard]] bool valid_email(std::string_view email);

}  // namespace koba::callsigns
