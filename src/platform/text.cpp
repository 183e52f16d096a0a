#include "platform/text.h"

#include <algorithm>

#include "platform/utf8.h"

namespace koba::platform {

namespace {

// Latin Extended-A pairs a capital with the small letter after it: on the even codes from Ā to
// ķ and from Ŋ to ŷ, on the odd codes from Ĺ to ň and from Ź to ž (dotted İ and dotless ı are
// no pair: they stay as they are).
bool extended_a_capital(char32_t ch) {
  if (ch == 0x130 || ch == 0x131) return false;
  if ((ch >= 0x100 && ch <= 0x137) || (ch >= 0x14A && ch <= 0x177)) return (ch & 1) == 0;
  if ((ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E)) return (ch & 1) != 0;
  return false;
}
bool extended_a_small(char32_t ch) {
  if (ch == 0x130 || ch == 0x131) return false;
  if ((ch >= 0x100 && ch <= 0x137) || (ch >= 0x14A && ch <= 0x177)) return (ch & 1) != 0;
  if ((ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E)) return (ch & 1) == 0;
  return false;
}

template <class Change>
std::string each_char(std::string_view text, Change change) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
      out += static_cast<char>(change(char32_t{c}));
      text.remove_prefix(1);
      continue;
    }
    const FrontChar f = front_char(text);
    if (f.bytes == 1) {
      out += text[0];  // a byte that starts no character stays as it is
    } else {
      append_utf8(out, change(f.ch));
    }
    text.remove_prefix(f.bytes);
  }
  return out;
}

// Latin Extended Additional (Vietnamese and others): capitals at even code points, each small
// letter after its capital, but for the few letters of U+1E96 to U+1E9F, which have no pair.
bool extended_additional_small(char32_t ch) {
  return ((ch >= 0x1E01 && ch <= 0x1E95) || (ch >= 0x1EA1 && ch <= 0x1EFF)) && ch % 2 == 1;
}

}  // namespace

char32_t upper(char32_t ch) {
  if (ch < 0x80) return static_cast<unsigned char>(upper(static_cast<char>(ch)));
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 0x20;
  if (ch == 0xFF) return 0x178;
  if (extended_a_small(ch)) return ch - 1;
  if (ch == 0x1A1 || ch == 0x1B0) return ch - 1;  // ơ ư (Vietnamese)
  if (extended_additional_small(ch)) return ch - 1;
  if (ch >= 0x3B1 && ch <= 0x3C9 && ch != 0x3C2) return ch - 0x20;
  if (ch == 0x3C2) return 0x3A3;
  if (ch == 0x3AC) return 0x386;
  if (ch >= 0x3AD && ch <= 0x3AF) return ch - 0x25;
  if (ch == 0x3CC) return 0x38C;
  if (ch == 0x3CD || ch == 0x3CE) return ch - 0x3F;
  if (ch >= 0x430 && ch <= 0x44F) return ch - 0x20;
  if (ch >= 0x450 && ch <= 0x45F) return ch - 0x50;
  return ch;
}

char32_t lower(char32_t ch) {
  if (ch < 0x80) return static_cast<unsigned char>(lower(static_cast<char>(ch)));
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 0x20;
  if (ch == 0x178) return 0xFF;
  if (extended_a_capital(ch)) return ch + 1;
  if (ch == 0x1A0 || ch == 0x1AF) return ch + 1;  // Ơ Ư
  if (extended_additional_small(ch + 1)) return ch + 1;
  if (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) return ch + 0x20;
  if (ch == 0x386) return 0x3AC;
  if (ch >= 0x388 && ch <= 0x38A) return ch + 0x25;
  if (ch == 0x38C) return 0x3CC;
  if (ch == 0x38E || ch == 0x38F) return ch + 0x3F;
  if (ch >= 0x410 && ch <= 0x42F) return ch + 0x20;
  if (ch >= 0x400 && ch <= 0x40F) return ch + 0x50;
  return ch;
}

std::string upper(std::string_view text) { return each_char(text, [](char32_t c) { return upper(c); }); }
std::string lower(std::string_view text) { return each_char(text, [](char32_t c) { return lower(c); }); }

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
