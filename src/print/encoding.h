// The character sets of printed output. Text handed to the print runtime is UTF-8 (a byte that
// does not start a UTF-8 character is taken as a Latin-1 character). Files, the spooler and PDF
// get UTF-8. A printer port gets code page 437, the character set of PC printers, so that the
// line-drawing characters (│ ═ ─ ...) print as lines: with the letters it has (é 0x82, ñ 0xA4,
// ü 0x81, É 0x90 ...), and a letter it lacks in its plain form (Ł as L, Æ as AE; ß, which those
// printers print as a Greek beta, as ss), "?" only where nothing fits. A plain form of more than
// one letter takes the room of the blanks after it where the line has a run of them (the
// padding of its field), so that the fields after it stay in their columns. Columns are counted
// in characters in either.
//
// The session file's first layout is code page 437 as well, exactly: every character that
// code page has (ß included) is its byte, and read back as that character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace koba::print {

enum class Charset : std::uint8_t { Utf8, Cp437 };

// The characters of a text (UTF-8, with Latin-1 for bytes that are not UTF-8).
[[nodiscard]] std::u32string decode_text(std::string_view text);
// Characters in a character set (see above).
[[nodiscard]] std::string encode(std::u32string_view chars, Charset charset);
// A text (as decode_text() reads it) in a character set.
[[nodiscard]] std::string encode_text(std::string_view text, Charset charset);

// Text encoded piece by piece, the pieces of a line one after the other, so that a plain form's
// extra letters in one piece may take the room of blanks in a later one.
class Encoder {
 public:
  explicit Encoder(Charset charset) : charset_(charset) {}
  void add(std::u32string_view chars, std::string& out);
  void add(std::string_view text, std::string& out) { add(decode_text(text), out); }

 private:
  Charset charset_;
  std::size_t extra_ = 0;  // columns the line runs over its positions so far
};

// Code page 437 exactly, for files: whether it has the character, a UTF-8 text in it (a
// character it lacks becomes "?"), and its bytes as UTF-8.
[[nodiscard]] bool in_code_page_437(char32_t ch);
[[nodiscard]] std::string to_code_page_437(std::string_view text);
[[nodiscard]] std::string from_code_page_437(std::string_view bytes);

}  // namespace koba::print
