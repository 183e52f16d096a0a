/*
 * Turns single values into the fixed text of forms and screens, each function on its own and
 * without shared state. Widths are minimums for numbers, while pad_text hands its text to
 * fit_chars.
 */
#include "platform/formats.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace koba::platform {

std::string pad_text(std::string_view text, std::size_t width) { return fit_chars(text, width); }

std::string format_number(long long value, int width) { return fmt::format("{:>{}}", value, width); }

std::string format_count(long long value) {
  std::string text = std::to_string(value);
  const std::ptrdiff_t sign = value < 0 ? 1 : 0;
  // Commas go in from the right, so the places still to come do not shift. Stopping at the sign
  // keeps -137000 from becoming "-,137,000".
  for (auto at = static_cast<std::ptrdiff_t>(text.size()) - 3; at > sign; at -= 3) text.insert(static_cast<std::size_t>(at), ",");
  return text;
}

std::string format_number_zeros(long long value, int width) {
  return fmt::format("{:0{}}", value, width);
}

std::string format_money(double dollars, int width) {
  // Round to cents first so that 0.005 steps do not print as -0.00 or drift.
  const double cents = std::round(dollars * 100.0);
  // A negative zero equals 0.0, so -0.001 prints as 0.00 without a minus.
  const std::string amount = fmt::format("{:.2f}", cents / 100.0 == 0.0 ? 0.0 : cents / 100.0);
  if (width <= 1) return "$" + amount;
  return "$" + fmt::format("{:>{}}", amount, width - 1);
}

std::string format_zip(std::int32_t zip) { return fmt::format("{:05d}", zip); }

std::string format_phone(std::int64_t phone) {
  const std::string digits = fmt::format("{:010d}", phone < 0 ? -phone : phone);
  // Padding gives at least ten digits, so n - 7 is at least 3; extra leading digits stay inside
  // the parentheses.
  const std::size_t n = digits.size();
  return fmt::format("({}){}-{}", digits.substr(0, n - 7), digits.substr(n - 7, 3),
                     digits.substr(n - 4));
}

std::string ZEROIZEDATE(std::string_view text, long length) {
  // A negative length would become a huge size and take the whole text, so it counts as 0.
  std::string out(text.substr(0, length < 0 ? 0 : static_cast<std::size_t>(length)));
  for (char& c : out) {
    if (c == ' ') c = '0';
  }
  return out;
}

}  // namespace koba::platform
