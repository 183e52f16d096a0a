/*
 * Converts between stored values and the text of form fields. The read_ functions turn typed text
 * into a value or nothing, and the _field functions pair them with a formatter in a Binding that
 * shows the value and writes it back. A refused text leaves the stored value unchanged, and blank
 * text generally reads as zero, which dates, times and telephones show as blanks again. Most
 * bindings hold a reference to the caller's variable, so it must outlive them.
 */
#include "frame/fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"

namespace koba::frame {

namespace {

// The cast matters: isdigit is undefined for a negative char, which accented text can produce.
std::string digits_of(const std::string& t) {
  std::string d;
  for (char c : t) {
    if (std::isdigit(static_cast<unsigned char>(c))) d += c;
  }
  return d;
}

// Digits are accepted plus the characters in `also`, and the field shows as many characters as it
// takes.
Binding pictured(int length, std::string_view also, std::function<std::string()> format,
                 std::function<bool(const std::string&)> parse) {
  Binding b;
  b.length = length;
  b.shown = length;
  b.style.digits = true;
  b.style.also = also;
  b.format = std::move(format);
  b.parse = std::move(parse);
  return b;
}

}  // namespace

// Without a slash the text must be all digits: 060126 becomes 06/01/26 and 06012026 becomes
// 06/01/2026. Other lengths are refused, while blank text gives 0, which is a valid result and not
// a failure.
std::optional<std::int32_t> read_date(const std::string& text) {
  const std::string t(platform::trim(text));
  if (t.find('/') == std::string::npos) {
    const std::string d = digits_of(t);
    if (d.size() != t.size()) return std::nullopt;
    if (d.empty()) return 0;
    if (d.size() == 6) return platform::parse_date(d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4));
    if (d.size() == 8) return platform::parse_date(d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4));
    return std::nullopt;
  }
  return platform::parse_date(t);
}

std::optional<std::int32_t> read_time(const std::string& text) {
  const std::string t(platform::trim(text));
  if (t.find(':') == std::string::npos) {
    const std::string d = digits_of(t);
    if (d.size() != t.size()) return std::nullopt;
    if (d.empty()) return 0;
    // The last two digits are the minutes, so 930 becomes 9:30 and 0930 becomes 09:30.
    if (d.size() == 3 || d.size() == 4) return platform::parse_time(d.substr(0, d.size() - 2) + ":" + d.substr(d.size() - 2));
    if (d.size() == 6) return platform::parse_time(d.substr(0, 2) + ":" + d.substr(2, 2) + ":" + d.substr(4));
    return std::nullopt;
  }
  return platform::parse_time(t);
}

std::optional<std::int64_t> read_phone(const std::string& text) {
  // Digits and the marks a telephone number is written with ((302) 555-0199, 302.555.0199,
  // +1 302 555 0199); any other character makes it no number.
  if (text.find_first_not_of("0123456789 ()-.+") != std::string::npos) return std::nullopt;
  const std::string d = digits_of(text);
  if (d.empty()) return 0;
  // Allows a local number of 7 digits up to 11 with a leading 1; text holding only marks has
  // already returned 0.
  if (d.size() < 7 || d.size() > 11) return std::nullopt;
  return std::stoll(d);
}

// Comparing lengths refuses anything but digits, so 19901-1234 fails. The value is a number, so
// 01234 is stored as 1234.
std::optional<std::int32_t> read_zip(const std::string& text) {
  const std::string d = digits_of(text);
  if (d.size() != platform::trim(text).size() || d.size() > 5) return std::nullopt;
  return d.empty() ? 0 : std::stoi(d);
}

std::optional<std::int64_t> read_number(const std::string& text, std::int64_t min, std::int64_t max) {
  const std::string t(platform::trim(text));
  // Blank stands for 0 only when the minimum allows it; a field starting at 1 must be filled in.
  if (t.empty()) return min <= 0 ? std::optional<std::int64_t>(0) : std::nullopt;
  const bool negative = t[0] == '-';
  const std::string d = t.substr(negative ? 1 : 0);
  // Eighteen digits fit in 64 bits, so stoll cannot throw for overflow.
  if (d.empty() || digits_of(d) != d || d.size() > 18) return std::nullopt;
  const std::int64_t v = (negative ? -1 : 1) * std::stoll(d);
  if (v < min || v > max) return std::nullopt;
  return v;
}

// The cents are scaled by their own length: 12.5 gives 12 + 5/10 and 12.05 gives 12 + 5/100. A
// minus sign, a comma or a third decimal is refused.
std::optional<double> read_money(const std::string& text) {
  std::string t(platform::trim(text));
  if (!t.empty() && t[0] == '$') t = platform::trim(t.substr(1));
  if (t.empty()) return 0.0;
  const auto dot = t.find('.');
  const std::string whole = t.substr(0, dot);
  const std::string cents = dot == std::string::npos ? "" : t.substr(dot + 1);
  if (digits_of(whole) != whole || digits_of(cents) != cents || cents.size() > 2 || whole.size() > 12) return std::nullopt;
  return (whole.empty() ? 0.0 : std::stod(whole)) + (cents.empty() ? 0.0 : std::stod(cents) / std::pow(10.0, cents.size()));
}

// Three places go to the point and the cents, so width 6 gives 1000 - 0.01 = 999.99.
double largest_amount(int width) { return std::pow(10.0, std::max(width - 3, 0)) - 0.01; }

// Compares whole cents, because 999.99 has no exact binary form and a direct comparison could miss
// by a fraction.
bool amount_fits(double amount, int width) {
  return amount >= 0 && std::llround(amount * 100) <= std::llround(largest_amount(width) * 100);
}

// Goes through get and set instead of a reference, so it can serve a value of another type; set
// runs only for a number within min and max.
Binding number_field(std::int64_t min, std::int64_t max, int digits, std::function<std::int64_t()> get,
                     std::function<void(std::int64_t)> set) {
  return pictured(
      digits, "-", [get, digits] { return platform::format_number(get(), digits); },
      [set, min, max](const std::string& text) {
        const std::optional<std::int64_t> v = read_number(text, min, max);
        if (v) set(*v);
        return v.has_value();
      });
}

// Right-aligns with two decimals, so 15 at width 6 shows as one blank and 15.00.
Binding money_field(double& v, int width) {
  return pictured(
      width, ".$", [&v, width] { return fmt::format("{:>{}.2f}", v, width); },
      [&v](const std::string& text) {
        const std::optional<double> amount = read_money(text);
        if (amount) v = *amount;
        return amount.has_value();
      });
}

// Zero means no date and shows as 8 blanks, which read_date turns back into 0.
Binding date_field(std::int32_t& v) {
  Binding b = pictured(
      8, "/", [&v] { return v == 0 ? std::string(8, ' ') : platform::format_date_short(v); },
      [&v](const std::string& t) {
        const auto d = read_date(t);
        if (!d) return false;
        v = *d;
        return true;
      });
  return b;
}

Binding date_field_full(std::int32_t& v) {
  return pictured(
      10, "/", [&v] { return v == 0 ? std::string(10, ' ') : platform::format_date_full(v); },
      [&v](const std::string& t) {
        const auto d = read_date(t);
        if (!d) return false;
        v = *d;
        return true;
      });
}

// The length follows the format, 8 for hh:mm:ss and 5 for hh:mm, and the blanks shown for zero
// match it.
Binding time_field(std::int32_t& v, bool seconds) {
  const int length = seconds ? 8 : 5;
  return pictured(
      length, ":",
      [&v, seconds, length] {
        if (v == 0) return std::string(static_cast<std::size_t>(length), ' ');
        return seconds ? platform::format_time_hhmmss(v) : platform::format_time_hhmm(v);
      },
      [&v](const std::string& t) {
        const auto d = read_time(t);
        if (!d) return false;
        v = *d;
        return true;
      });
}

Binding phone_field(std::int64_t& v) {
  return pictured(
      13, "()- ", [&v] { return v == 0 ? std::string(13, ' ') : platform::format_phone(v); },
      [&v](const std::string& t) {
        const auto d = read_phone(t);
        if (!d) return false;
        v = *d;
        return true;
      });
}

// No marks are accepted besides digits, and unlike a date, zero goes to the formatter too.
Binding zip_field(std::int32_t& v) {
  return pictured(
      5, "", [&v] { return platform::format_zip(v); },
      [&v](const std::string& t) {
        const std::optional<std::int32_t> zip = read_zip(t);
        if (zip) v = *zip;
        return zip.has_value();
      });
}

}  // namespace koba::frame
