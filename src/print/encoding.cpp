/*
 * Converts text between UTF-8 and code page 437, in two ways. Encoder serves printing: it may
 * replace a character by a plain form of another length and wins the columns back from later
 * blanks. to_code_page_437() and from_code_page_437() serve files and work byte for character,
 * without plain forms. Both ways look characters up in the one table, whose position plus 0x80 is
 * the byte.
 */
#include "print/encoding.h"

#include <algorithm>
#include <array>

#include "platform/plain_letters.h"
#include "platform/utf8.h"

namespace koba::print {

namespace {

// The characters of the bytes 0x80..0xFF of code page 437.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The byte of a character in code page 437; 0 when it has none.
unsigned char cp437_byte(char32_t ch) {
  if (ch < 0x80) return static_cast<unsigned char>(ch);
  // The cast drops the high bits, so U+100E9 would match é here; the range check in the return
  // rules that out. For é itself the index is 2, which gives 0x82.
  const auto* it = std::find(kCp437High.begin(), kCp437High.end(), static_cast<char16_t>(ch));
  return ch <= 0xFFFF && it != kCp437High.end() ? static_cast<unsigned char>(0x80 + (it - kCp437High.begin())) : 0;
}

// What a printer of code page 437 prints for a character: its byte where it prints as that
// character, else the plain form (ASCII, maybe longer or empty; `before` is the character before
// it), else "?".
std::string printed_437(char32_t ch, char32_t before) {
  // ß has a byte in the table, but it must not be used for printing, so it goes to its plain form.
  // The exact conversion for files calls cp437_byte() directly and keeps it.
  if (ch != 0x00DF) {
    if (const unsigned char b = cp437_byte(ch); b != 0) return std::string(1, static_cast<char>(b));
  }
  return std::string(platform::plain_form(ch, before));
}

}  // namespace

std::u32string decode_text(std::string_view text) { return platform::characters(text); }

void Encoder::add(std::u32string_view chars, std::string& out) {
  if (charset_ == Charset::Utf8) {
    for (const char32_t ch : chars) platform::append_utf8(out, ch);
    return;
  }
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t ch = chars[i];
    // Room owed belongs to one line only, since the next starts at its own first column.
    if (ch == U'\r' || ch == U'\n' || ch == U'\f') extra_ = 0;
    if (ch == U' ' && extra_ > 0) {
      // A run of blanks gives its room to the letters written out longer, keeping one.
      std::size_t run = 1;
      while (i + run < chars.size() && chars[i + run] == U' ') ++run;
      // Æ printed as AE owes 1 column. Before three blanks, min(1, 2) = 1 is given back and two
      // blanks are written. A single blank gives nothing, and the debt waits for a later run.
      const std::size_t given = std::min(extra_, run - 1);
      out.append(run - given, ' ');
      extra_ -= given;
      // The loop's own step passes the last blank of the run.
      i += run - 1;
      continue;
    }
    const std::string printed = printed_437(ch, i > 0 ? chars[i - 1] : 0);
    out += printed;
    // An empty plain form must be kept out, as 0 - 1 would wrap round to a huge unsigned number.
    if (printed.size() > 1) extra_ += printed.size() - 1;
  }
}

std::string encode(std::u32string_view chars, Charset charset) {
  std::string out;
  out.reserve(chars.size());
  // A new Encoder for each call, so no owed columns carry over from one text to another.
  Encoder(charset).add(chars, out);
  return out;
}

std::string encode_text(std::string_view text, Charset charset) { return encode(decode_text(text), charset); }

// 0 means both "no byte" and the character 0 itself, so that one is tested apart.
bool in_code_page_437(char32_t ch) { return cp437_byte(ch) != 0 || ch == 0; }

std::string to_code_page_437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const platform::FrontChar f = platform::front_char(text);
    const unsigned char b = cp437_byte(f.ch);
    out += b != 0 || f.ch == 0 ? static_cast<char>(b) : '?';
    text.remove_prefix(f.bytes);
  }
  return out;
}

std::string from_code_page_437(std::string_view bytes) {
  std::string out;
  // Only a first estimate: bytes from 0x80 up take two or three in UTF-8, and the string grows
  // when there are many.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    platform::append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp437High[b - 0x80]});
  }
  return out;
}

}  // namespace koba::print
