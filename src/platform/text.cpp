#include "platform/text.h"

#include <algorithm>

namespace koba::platform {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trim_left(std::string_view text, std::string_view blanks) {
  const std::size_t b = text.find_first_not_of(blanks);
  return b == std::string_view::npos ? std::string_view{} : text.substr(b);
}

std::string_view trim_right(std::string_view text, std::string_view blanks) {
  const std::size_t e = text.find_last_not_of(blanks);
  return e == std::string_view::npos ? std::string_view{} : text.substr(0, e + 1);
}

std::string_view trim(std::string_view text, std::string_view blanks) {
  return trim_right(trim_left(text, blanks), blanks);
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace koba::platform
