/*
 * Writes a text field's entry: a byte count, then room for four bytes a character. Text is
 * converted to UTF-8 front to back, stripped of trailing blanks and padded, and its count is
 * written last. Each function rewrites the whole entry, so nothing of its former text remains.
 */
#include "store/str.h"

#include <algorithm>
#include <string>

#include "platform/utf8.h"

namespace koba::store {

bool TextEntry::assign(unsigned char* entry, std::size_t width, std::string_view text) {
  char* room = reinterpret_cast<char*>(entry + sizeof(std::uint16_t));
  const std::size_t capacity = kBytesPerChar * width;
  // A Latin-1 byte grows to two, so output could overtake unread input lying in the same room. The
  // copy lies outside it, so this recurses only once.
  if (text.data() >= room && text.data() < room + capacity) {
    const std::string copy(text);  // a part of this very entry
    return assign(entry, width, copy);
  }
  std::size_t out = 0, at = 0;
  for (std::size_t chars = 0; chars < width && at < text.size(); ++chars) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      // A run of ASCII, a byte a character, in one piece.
      std::size_t run = 1;
      const std::size_t most = std::min(width - chars, text.size() - at);
      while (run < most && static_cast<unsigned char>(text[at + run]) < 0x80) ++run;
      std::memcpy(room + out, text.data() + at, run);
      out += run;
      at += run;
      // The loop's own step counts the remaining character.
      chars += run - 1;
      continue;
    }
    const platform::FrontChar f = platform::front_char(text.substr(at));
    if (f.bytes > 1) {
      std::memcpy(room + out, text.data() + at, f.bytes);
      out += f.bytes;
    } else {  // a Latin-1 byte
      // For example, 0xE9 becomes 0xC3 0xA9.
      room[out++] = static_cast<char>(0xC0 | (c >> 6));
      room[out++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    at += f.bytes;
  }
  while (out > 0 && room[out - 1] == ' ') --out;
  std::memset(room + out, ' ', capacity - out);
  const auto used = static_cast<std::uint16_t>(out);
  std::memcpy(entry, &used, sizeof used);
  // Blanks left over count too: "AB " in width 2 gives false.
  return at == text.size();
}

void TextEntry::clear(unsigned char* entry, std::size_t width) {
  const std::uint16_t used = 0;
  std::memcpy(entry, &used, sizeof used);
  std::memset(entry + sizeof used, ' ', kBytesPerChar * width);
}

void TextEntry::fill_highest(unsigned char* entry, std::size_t width) {
  constexpr unsigned char kHighest[kBytesPerChar] = {0xF4, 0x8F, 0xBF, 0xBF};  // U+10FFFF
  // No blanks follow, so the count covers the whole room: 8 for width 2.
  const auto used = static_cast<std::uint16_t>(kBytesPerChar * width);
  std::memcpy(entry, &used, sizeof used);
  for (std::size_t i = 0; i < width; ++i) std::memcpy(entry + sizeof used + kBytesPerChar * i, kHighest, kBytesPerChar);
}

}  // namespace koba::store
