/*
 * Decodes, encodes, counts, cuts and pads UTF-8 text, and tells how many cells a character takes.
 * The functions that walk a text rely on front_char(), which gives a malformed byte back as one
 * character of one byte, so a walk moves on and ends whatever the input. Encoding goes through
 * append_utf8() in the same way. Counting and cutting go by characters, not by cells; cell_width()
 * alone consults the two range tables.
 */
#include "platform/utf8.h"

#include <algorithm>
#include <iterator>

namespace koba::platform {

namespace {

// Both ends belong to the range, so a lone character has the same first and last.
struct Range {
  char32_t first, last;
};

// Characters that take two cells (East Asian Wide and Full-width, and the emoji shown as
// pictures), in order.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Characters that take no cell of their own: combining marks, joiners and other format
// characters, variation selectors, Hangul vowels and finals that join the syllable before, in
// order.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x061C, 0x061C},   {0x064B, 0x065F},
    {0x0670, 0x0670},   {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},
    {0x0711, 0x0711},   {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0816, 0x082D},
    {0x0859, 0x085B},   {0x0898, 0x089F},   {0x08CA, 0x0902},   {0x093A, 0x093A},   {0x093C, 0x093C},
    {0x0941, 0x0948},   {0x094D, 0x094D},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0981, 0x0981},
    {0x09BC, 0x09BC},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},   {0x09E2, 0x09E3},   {0x0A01, 0x0A02},
    {0x0A3C, 0x0A3C},   {0x0A41, 0x0A51},   {0x0A70, 0x0A71},   {0x0A75, 0x0A75},   {0x0A81, 0x0A82},
    {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC8},   {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B01},
    {0x0B3C, 0x0B3C},   {0x0B3F, 0x0B3F},   {0x0B41, 0x0B44},   {0x0B4D, 0x0B4D},   {0x0B82, 0x0B82},
    {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},   {0x0C3E, 0x0C40},   {0x0C46, 0x0C56},   {0x0CBC, 0x0CBC},
    {0x0CCC, 0x0CCD},   {0x0D41, 0x0D44},   {0x0D4D, 0x0D4D},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD6},
    {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},
    {0x0EC8, 0x0ECE},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37},   {0x0F39, 0x0F39},
    {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0FBC},   {0x102D, 0x1030},
    {0x1032, 0x1037},   {0x1039, 0x103A},   {0x1160, 0x11FF},   {0x135D, 0x135F},   {0x1712, 0x1714},
    {0x17B4, 0x17B5},   {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x180B, 0x180F},
    {0x1AB0, 0x1AFF},   {0x1B00, 0x1B03},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0x20D0, 0x20FF},   {0x2CEF, 0x2CF1},   {0x2DE0, 0x2DFF},   {0x302A, 0x302D},
    {0x3099, 0x309A},   {0xA66F, 0xA672},   {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},
    {0xD7B0, 0xD7FF},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x1D167, 0x1D169}, {0x1D173, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
    {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE0FFF},
};

// Binary search, so the table must be sorted and its ranges must not overlap. It finds the first
// range that starts after ch; only the one before it can hold ch. For 0x232B in kWide that is
// 0x2329 to 0x232A, which ends too early, so the answer is no.
template <std::size_t N>
bool in(const Range (&table)[N], char32_t ch) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), ch,
                                    [](char32_t c, const Range& r) { return c < r.first; });
  // When ch lies before the whole table there is no previous range, and std::prev must not be
  // reached.
  return it != std::begin(table) && ch <= std::prev(it)->last;
}

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// The text must not be empty, as its first byte is read at once. Any failure returns the lead
// byte's own value with length 1, so a caller knows a malformed byte by length 1 and a value of
// 0x80 or more. For C3 B1 the lead leaves 3, and (3 << 6) | 0x31 gives 0xF1, ñ, with length 2.
FrontChar front_char(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t n = 0;
  char32_t ch = 0, min = 0;
  // C0 and C1 are left out: with two bytes they could reach 0x7F at most, which one byte already
  // holds.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, ch = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, ch = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, ch = lead & 0x07, min = 0x10000;
  } else {
    return {lead, 1};
  }
  // A character cut off at the end of the text counts as malformed, and this keeps the loop below
  // within the text.
  if (s.size() < n) return {lead, 1};
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {lead, 1};
    ch = (ch << 6) | (b(i) & 0x3F);
  }
  // Refuses what has the right shape but is no character: a value written longer than needed (E0
  // 80 80 gives 0, below 0x800), one past the end of Unicode, or a surrogate half.
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return {lead, 1};
  return {ch, n};
}

// The lead byte tells the length and each later byte carries six bits. U+1EC5 takes three bytes:
// 0xE0 | 1, 0x80 | 0x3B and 0x80 | 5, so E1 BB 85.
void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string utf8(char32_t ch) {
  std::string out;
  append_utf8(out, ch);
  return out;
}

std::string utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (const char32_t ch : chars) append_utf8(out, ch);
  return out;
}

// A malformed byte becomes the character of the same number, so turning the result back with
// utf8() gives what as_utf8() gives, not always the bytes that came in.
std::u32string characters(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const FrontChar f = front_char(text);
    out.push_back(f.ch);
    text.remove_prefix(f.bytes);
  }
  return out;
}

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const FrontChar f = front_char(text);
    if (f.bytes == 1) return false;  // a byte above ASCII that starts no character
    text.remove_prefix(f.bytes);
  }
  return true;
}

// Valid characters are copied as they are, and each malformed byte is read as Latin-1: a lone F1
// becomes C3 B1. Text that is valid already comes back unchanged.
std::string as_utf8(std::string_view text) {
  if (ascii(text)) return std::string(text);
  std::string out;
  // Each converted byte grows to two; the extra quarter is only a first estimate, and the string
  // grows further when needed.
  out.reserve(text.size() + text.size() / 4);
  while (!text.empty()) {
    const FrontChar f = front_char(text);
    if (f.bytes > 1 || f.ch < 0x80) {
      out.append(text.data(), f.bytes);
    } else {
      append_utf8(out, f.ch);
    }
    text.remove_prefix(f.bytes);
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    text.remove_prefix(front_char(text).bytes);
    ++n;
  }
  return n;
}

// Returns a view into the same text, cut between characters; a text with fewer than n characters
// comes back whole.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (; n > 0 && at < text.size(); --n) {
    at += static_cast<unsigned char>(text[at]) < 0x80 ? 1 : front_char(text.substr(at)).bytes;
  }
  return text.substr(0, at);
}

std::string_view after_chars(std::string_view text, std::size_t n) { return text.substr(first_chars(text, n).size()); }

std::string_view last_chars(std::string_view text, std::size_t n) {
  const std::size_t count = char_count(text);
  // The test comes first because count - n is unsigned and would wrap round for a short text.
  return count <= n ? text : after_chars(text, count - n);
}

std::string fit_chars(std::string_view text, std::size_t width) {
  const std::string_view kept = first_chars(text, width);
  std::string out(kept);
  // kept has at most width characters, so the subtraction cannot go below zero. Width counts
  // characters, so wide ones still take more cells.
  out.append(width - char_count(kept), ' ');
  return out;
}

int cell_width(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return 0;
  // Neither table starts below 0x300, so the commonest letters skip both searches.
  if (ch < 0x300) return 1;
  // Zero width is asked first because the tables overlap: 0x3099 also lies in the wide range from
  // 0x3041 to 0x3247, and would otherwise count as two cells.
  if (in(kZeroWidth, ch)) return 0;
  return in(kWide, ch) ? 2 : 1;
}

}  // namespace koba::platform
