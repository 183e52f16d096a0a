// UTF-8, the program's text everywhere (records, screens, files): its characters one at a time,
// how many a text holds, the first n of them, a text padded or cut to n of them, and how many
// cells of a terminal a character takes.
//
// Bytes that are not well-formed UTF-8 (what versions before this one stored: Latin-1, one byte
// a character) read as Latin-1 characters, one a byte, so that no byte is lost and none throws a
// count off; as_utf8() turns such a text into UTF-8 for good.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace koba::platform {

// The character at the front of a text that is not empty, and the bytes it takes: a
// well-formed UTF-8 character, or else the first byte as a Latin-1 character.
struct FrontChar {
  char32_t ch;
  std::size_t bytes;
};
[[nodiscard]] FrontChar front_char(std::string_view text);

void append_utf8(std::string& out, char32_t ch);
[[nodiscard]] std::string utf8(char32_t ch);
[[nodiscard]] std::string utf8(std::u32string_view chars);
// The characters of a text.
[[nodiscard]] std::u32string characters(std::string_view text);

// Every byte belongs to a well-formed UTF-8 character.
[[nodiscard]] bool is_utf8(std::string_view text);
// The text in UTF-8: well-formed characters as they are, every other byte taken as Latin-1.
[[nodiscard]] std::string as_utf8(std::string_view text);

[[nodiscard]] std::size_t char_count(std::string_view text);
// The first n characters of a text (all of it when it has fewer).
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t n);
// The text after its first n characters.
[[nodiscard]] std::string_view after_chars(std::string_view text, std::size_t n);
// The last n characters of a text (all of it when it has fewer).
[[nodiscard]] std::string_view last_chars(std::string_view text, std::size_t n);
// Left-aligned in `width` characters: padded with blanks, or cut.
[[nodiscard]] std::string fit_chars(std::string_view text, std::size_t width);

// The cells a character takes on a terminal: 1 for most, 2 for the wide ones (the ideographs of
// Chinese, Japanese and Korean, full-width forms, most emoji), 0 for those that only mark the
// character before them (combining accents, joiners, variation selectors) and for controls.
[[nodiscard]] int cell_width(char32_t ch);

}  // namespace koba::platform
