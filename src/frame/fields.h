// Entry fields bound to record fields: each binding turns a value into the text the operator
// edits and back. Texts are blank padded; numbers right-aligned; dates mm/dd/yy (typed also as
// m/d/yy, mmddyy or with a four-digit year); times hh:mm or hh:mm:ss; telephone numbers
// (nnn)nnn-nnnn (any 10 digits); ZIP codes five digits; money with two decimals.
// A text that cannot be read is refused: the form beeps and keeps the cursor in the field.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/entry.h"
#include "store/str.h"

namespace koba::frame {

struct Binding {
  enum class Kind { Text, Choice, Memo };
  Kind kind = Kind::Text;
  int length = 0;  // characters of the edit text
  int shown = 0;   // columns on screen
  screen::EntryStyle style;
  std::vector<std::string> choices;  // for a choice: the values, in order
  std::vector<int> choice_cols;      // box columns where each choice is listed (0: not listed)
  std::function<std::string()> format;
  std::function<bool(const std::string&)> parse;
};

enum class Case { AsTyped, Upper };

template <std::size_t N>
Binding text_field(store::Str<N>& s, int shown = static_cast<int>(N), Case c = Case::AsTyped) {
  Binding b;
  b.length = static_cast<int>(N);
  b.shown = shown;
  b.style.upper = c == Case::Upper;
  b.format = [&s] { return s.str(); };
  b.parse = [&s](const std::string& t) {
    s = t;
    return true;
  };
  return b;
}

// Right-aligned whole numbers of up to `digits` digits, 0 to the largest that fits the type.
Binding number_field(std::int64_t min, std::int64_t max, int digits, std::function<std::int64_t()> get,
                     std::function<void(std::int64_t)> set);
template <class T>
Binding number_field(T& v, int digits) {
  std::int64_t max = 1;
  for (int i = 0; i < digits; ++i) max *= 10;
  max -= 1;
  if (max > static_cast<std::int64_t>(std::numeric_limits<T>::max())) max = std::numeric_limits<T>::max();
  return number_field(0, max, digits, [&v] { return static_cast<std::int64_t>(v); },
                      [&v](std::int64_t x) { v = static_cast<T>(x); });
}
Binding money_field(double& v, int width);
// The width of the forms' money fields: amounts of $0.00 to $999.99.
inline constexpr int kAmountWidth = 6;
Binding date_field(std::int32_t& v);             // mm/dd/yy
Binding date_field_full(std::int32_t& v);        // mm/dd/yyyy
Binding time_field(std::int32_t& v, bool seconds);
Binding phone_field(std::int64_t& v);
Binding zip_field(std::int32_t& v);

// A memo of 256 characters edited as 8 lines of 32, `shown` lines on screen.
inline Binding memo_field(store::Str<256>& s, int shown) {
  Binding b;
  b.kind = Binding::Kind::Memo;
  b.length = 256;
  b.shown = shown;
  b.format = [&s] { return s.str(); };
  b.parse = [&s](const std::string& t) {
    s = t;
    return true;
  };
  return b;
}

// A choice among the texts; the record holds the chosen text exactly.
template <std::size_t N>
Binding choice_field(store::Str<N>& s, std::vector<std::string> choices, std::vector<int> cols, int shown);
template <std::size_t N, std::size_t K>
Binding choice_field(store::Str<N>& s, const std::array<std::string_view, K>& choices, std::vector<int> cols, int shown) {
  return choice_field(s, std::vector<std::string>(choices.begin(), choices.end()), std::move(cols), shown);
}
// Whether a record's text is one of a choice field's texts.
template <std::size_t N, std::size_t K>
[[nodiscard]] bool is_choice(const store::Str<N>& s, const std::array<std::string_view, K>& choices) {
  for (const std::string_view c : choices) {
    if (s == store::Str<N>(c)) return true;
  }
  return false;
}

template <std::size_t N>
Binding choice_field(store::Str<N>& s, std::vector<std::string> choices, std::vector<int> cols, int shown) {
  Binding b;
  b.kind = Binding::Kind::Choice;
  b.length = static_cast<int>(N);
  b.shown = shown;
  b.choices = std::move(choices);
  b.choice_cols = std::move(cols);
  b.format = [&s] { return s.str(); };
  b.parse = [&s, list = b.choices](const std::string& t) {
    for (const auto& c : list) {
      if (store::Str<N>(c) == store::Str<N>(t)) {
        s = c;
        return true;
      }
    }
    return false;
  };
  return b;
}

// Lenient readers behind the bindings (also used by forms that read typed values themselves,
// and by the files that carry the same values): nothing when the field would refuse the text.
[[nodiscard]] std::optional<std::int32_t> read_date(const std::string& text);
[[nodiscard]] std::optional<std::int32_t> read_time(const std::string& text);
[[nodiscard]] std::optional<std::int64_t> read_phone(const std::string& text);
[[nodiscard]] std::optional<std::int32_t> read_zip(const std::string& text);
// A whole number within min..max; blank is 0.
[[nodiscard]] std::optional<std::int64_t> read_number(const std::string& text, std::int64_t min, std::int64_t max);
// An amount, "$" before it allowed; blank is 0. Never negative.
[[nodiscard]] std::optional<double> read_money(const std::string& text);
// The largest amount a money field of `width` characters holds (999.99 in 6), and whether an
// amount lies within 0 and it.
[[nodiscard]] double largest_amount(int width);
[[nodiscard]] bool amount_fits(double amount, int width);

}  // namespace koba::frame
