// The character sets of printed output. Text handed to the print runtime is UTF-8; a byte that
// does not start a valid UTF-8 character is taken as a Latin-1 character, which is how the
// record files keep what the keyboard typed. Files, the spooler and PDF get UTF-8; a printer
// port gets code page 437, the character set of PC printers, so that the line-drawing
// characters (│ ═ ─ ...) print as lines. Columns are counted in characters in either.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace koba::print {

enum class Charset : std::uint8_t { Utf8, Cp437 };

// The characters of a text (UTF-8, with Latin-1 for bytes that are not UTF-8).
[[nodiscard]] std::u32string decode_text(std::string_view text);
// Characters in a character set. A character that code page 437 does not have becomes "?".
[[nodiscard]] std::string encode(std::u32string_view chars, Charset charset);
// A text (as decode_text() reads it) in a character set.
[[nodiscard]] std::string encode_text(std::string_view text, Charset charset);
void append_utf8(std::string& out, char32_t ch);

}  // namespace koba::print
