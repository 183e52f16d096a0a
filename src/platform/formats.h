// The field formats of printed forms, exchange files and screens: money, ZIP codes,
// telephone numbers, numbers, text cut or padded to a width, and ZEROIZEDATE.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace koba::platform {

// Left-aligned, padded with blanks and cut to width (characters of UTF-8 text).
[[nodiscard]] std::string pad_text(std::string_view text, std::size_t width);
// Right-aligned with leading blanks in width characters (longer numbers are not cut).
[[nodiscard]] std::string format_number(long long value, int width);
// A count with its thousands set apart by commas, as the summaries write it (137,000).
[[nodiscard]] std::string format_count(long long value);
// Right-aligned with leading zeros.
[[nodiscard]] std::string format_number_zeros(long long value, int width);
// "$" then the amount with two decimals, right-aligned in the remaining width-1 characters
// ("$  6.50" for width 7); width 0 gives no padding ("$6.50").
[[nodiscard]] std::string format_money(double dollars, int width = 0);
// Five digits with leading zeros.
[[nodiscard]] std::string format_zip(std::int32_t zip);
// (nnn)nnn-nnnn from an 11-digit telephone number (area code and number as one number).
[[nodiscard]] std::string format_phone(std::int64_t phone);

// The first length characters of text with every blank among them replaced by "0"
// (" 4/ 8/95" becomes "04/08/95").
[[nodiscard]] std::string ZEROIZEDATE(std::string_view text, long length);

}  // namespace koba::platform
