// Str<N>: a fixed-width text field, padded with blanks on the right. It assigns and compares as
// the padded text, so "Pass" and "Pass    " are the same value; the empty value is all blanks.
#pragma once
#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace koba::store {

template <std::size_t N>
struct Str {
  std::array<char, N> chars;

  Str() { chars.fill(' '); }
  Str(std::string_view text) { assign(text); }  // NOLINT: a Str is written like a text
  Str(const char* text) { assign(text); }       // NOLINT

  static constexpr std::size_t size() { return N; }

  // Takes the first N characters of text, padding with blanks.
  void assign(std::string_view text) {
    const std::size_t n = std::min(N, text.size());
    std::copy_n(text.begin(), n, chars.begin());
    std::fill(chars.begin() + n, chars.end(), ' ');
  }
  Str& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  Str& operator=(const char* text) {
    assign(text);
    return *this;
  }

  // The whole padded text.
  [[nodiscard]] std::string_view view() const { return {chars.data(), N}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  // The text without its trailing blanks.
  [[nodiscard]] std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && chars[n - 1] == ' ') --n;
    return {chars.data(), n};
  }
  [[nodiscard]] bool blank() const { return trimmed().empty(); }
  void clear() { chars.fill(' '); }
  char& operator[](std::size_t i) { return chars[i]; }
  char operator[](std::size_t i) const { return chars[i]; }

  bool operator==(const Str& other) const { return chars == other.chars; }
  auto operator<=>(const Str& other) const { return view() <=> other.view(); }
  // Compared as padded texts: "Pass" == Str<8>("Pass    ").
  bool operator==(std::string_view text) const {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return trimmed() == text.substr(0, n);
  }
  bool operator==(const char* text) const { return *this == std::string_view(text); }
};

}  // namespace koba::store
