// Str<N>: a text field of N characters, padded with blanks on the right. The text is UTF-8 and
// a character counts as one whatever its bytes, so a field has room for N characters of up to
// four bytes each. It assigns and compares as the padded text, so "Pass" and "Pass    " are the
// same value; the empty value is all blanks. Assigning takes the first N characters; a byte that
// is not part of a UTF-8 character is taken as a Latin-1 character (what versions before this
// one stored), so that a Str always holds UTF-8.
//
// In memory a Str is the byte count of its text without trailing blanks, then its room: the
// text, then blanks to the end. Two Strs of one text are the same bytes, so records compare and
// copy as bytes. Code that reaches a field by its layout rather than its type (the stores) reads
// and writes it through TextEntry.
#pragma once
#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace koba::store {

// A text field's entry in a record image, for a field of `width` characters.
struct TextEntry {
  static constexpr std::size_t kBytesPerChar = 4;
  // The bytes the entry takes in a record image.
  [[nodiscard]] static constexpr std::size_t size(std::size_t width) { return sizeof(std::uint16_t) + kBytesPerChar * width; }
  // The text without its trailing blanks.
  [[nodiscard]] static std::string_view text(const unsigned char* entry) {
    std::uint16_t used;
    std::memcpy(&used, entry, sizeof used);
    return {reinterpret_cast<const char*>(entry + sizeof used), used};
  }
  // Sets the text: its first `width` characters, made UTF-8 as a Str makes it. False when the
  // text had more characters than that.
  static bool assign(unsigned char* entry, std::size_t width, std::string_view text);
  // The empty text (all blanks), or the highest text of the width there is (for positioning at
  // the end of a key): `width` times the highest character, U+10FFFF.
  static void clear(unsigned char* entry, std::size_t width);
  static void fill_highest(unsigned char* entry, std::size_t width);
};

template <std::size_t N>
struct Str {
  static_assert(N > 0 && N <= 4096);
  std::uint16_t used = 0;                              // bytes of the text without trailing blanks
  std::array<char, TextEntry::kBytesPerChar * N> room;  // the text, then blanks

  Str() { room.fill(' '); }
  Str(std::string_view text) { assign(text); }  // NOLINT: a Str is written like a text
  Str(const char* text) { assign(text); }       // NOLINT

  static constexpr std::size_t size() { return N; }

  // Takes the first N characters of text, padding with blanks.
  void assign(std::string_view text) { (void)TextEntry::assign(image(), N, text); }
  Str& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  Str& operator=(const char* text) {
    assign(text);
    return *this;
  }

  // The whole text padded with blanks to N characters.
  [[nodiscard]] std::string_view view() const { return {room.data(), used + (N - chars_used())}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  // The text without its trailing blanks.
  [[nodiscard]] std::string_view trimmed() const { return {room.data(), used}; }
  [[nodiscard]] bool blank() const { return used == 0; }
  void clear() {
    used = 0;
    room.fill(' ');
  }
  // The first character, for fields of one character (flags, letters); a blank when empty.
  [[nodiscard]] char first() const { return room[0]; }

  bool operator==(const Str& other) const { return trimmed() == other.trimmed(); }
  // Padded texts compare as their texts without trailing blanks: no character is below a blank.
  auto operator<=>(const Str& other) const { return trimmed() <=> other.trimmed(); }
  // Compared as padded texts: "Pass" == Str<8>("Pass    ").
  bool operator==(std::string_view text) const {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return trimmed() == text.substr(0, n);
  }
  bool operator==(const char* text) const { return *this == std::string_view(text); }

 private:
  [[nodiscard]] unsigned char* image() { return reinterpret_cast<unsigned char*>(this); }
  [[nodiscard]] std::size_t chars_used() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < used; ++i) n += (static_cast<unsigned char>(room[i]) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  }
};

static_assert(sizeof(Str<1>) == TextEntry::size(1) && sizeof(Str<256>) == TextEntry::size(256));

}  // namespace koba::store
