/*
 * Folds UTF-8 text to ASCII one character at a time. plain_letters copies ASCII bytes straight
 * through and gives any other character to plain_form together with the one before it. That tries
 * the dense table for U+00A0 to U+017F, then drops marks, then searches the sorted singles and
 * last the alternating runs, ending in "?". The views it returns point into constants of this
 * file, so they stay valid after the call.
 */
#include "platform/plain_letters.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::platform {

namespace {

// The plain forms of U+00A0 .. U+017F (Latin-1's upper half and Latin Extended-A), 16 a row.
constexpr std::array<std::string_view, 0x180 - 0xA0> kLatin = {
    " ", "!", "c", "L", "?", "Y", "|", "S", "\"", "(C)", "a", "<<", "-", "-", "(R)", "-",          // A0
    "o", "+-", "2", "3", "'", "u", "P", ".", ",", "1", "o", ">>", "1/4", "1/2", "3/4", "?",        // B0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",               // C0
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",              // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",               // E0
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",               // F0
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",                // 100
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",                // 110
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",                // 120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",              // 130
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",               // 140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",              // 150
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",                // 160
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",                // 170
};

// One row with an entry too many or too few would shift all that follow. These three places catch
// that: the end of the D0 row, one in the middle and the very last, which would be empty if the
// list were short.
static_assert(kLatin[0xDF - 0xA0] == "ss" && kLatin[0x141 - 0xA0] == "L" && kLatin[0x17F - 0xA0] == "s");

// Other single characters with a plain form, in order.
struct Single {
  char32_t ch;
  std::string_view plain;
};
// Must stay in ascending order of ch, since plain_form finds entries by binary search.
constexpr Single kSingles[] = {
    {0x018F, "E"},   {0x0192, "f"},   {0x01A0, "O"},   {0x01A1, "o"},   {0x01AF, "U"},   {0x01B0, "u"},
    {0x0218, "S"},   {0x0219, "s"},   {0x021A, "T"},   {0x021B, "t"},   {0x0259, "e"},   {0x1E9E, "SS"},
    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},
    {0x201E, "\""},  {0x201F, "\""},  {0x2022, "*"},   {0x2026, "..."}, {0x2039, "<"},   {0x203A, ">"},
    {0x20AC, "EUR"}, {0x2122, "TM"},
};

// Runs of letters with marks that alternate capital and small letter (the capital first, on
// the even code, or on the odd one where `odd_capital`), all of one base letter.
struct Run {
  // Both ends belong to the run.
  char32_t first, last;
  char base;  // the capital
  bool odd_capital;
};
// Scanned one after another, which needs no order but does need runs that do not overlap, as the
// first match wins.
constexpr Run kRuns[] = {
    {0x01CD, 0x01CE, 'A', true},  {0x01CF, 0x01D0, 'I', true},  {0x01D1, 0x01D2, 'O', true},
    {0x01D3, 0x01DC, 'U', true},  {0x1E00, 0x1E01, 'A', false}, {0x1EA0, 0x1EB7, 'A', false},
    {0x1EB8, 0x1EC7, 'E', false}, {0x1EC8, 0x1ECB, 'I', false}, {0x1ECC, 0x1EE3, 'O', false},
    {0x1EE4, 0x1EF1, 'U', false}, {0x1EF2, 0x1EF9, 'Y', false},
};

// Kept as whole alphabets so that a single letter can be returned as a view of one character.
constexpr std::string_view kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kSmall = "abcdefghijklmnopqrstuvwxyz";

// ASCII characters as texts of their own.
constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> a{};
  for (int i = 0; i < 128; ++i) a[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return a;
}();

}  // namespace

std::string_view plain_form(char32_t ch, char32_t before) {
  // The view needs a character that outlives the call, so it points into kAscii and not at the
  // parameter.
  if (ch < 0x80) return {&kAscii[ch], 1};
  // Asked before the table, which has only "ss". In STRAßE the character before is A, which lower
  // changes, so the answer is "SS".
  if (ch == 0xDF && lower(before) != before) return "SS";
  // U+0080 to U+009F are control characters, and stopping here also keeps the index below from
  // going under zero.
  if (ch < 0xA0) return "?";
  if (ch < 0x180) return kLatin[ch - 0xA0];
  if (cell_width(ch) == 0 && ch >= 0x300) return "";  // a mark of the letter before it
  const auto* s = std::lower_bound(std::begin(kSingles), std::end(kSingles), ch,
                                   [](const Single& x, char32_t c) { return x.ch < c; });
  // The search gives the first entry not below ch, which may be a later character, so equality is
  // checked.
  if (s != std::end(kSingles) && s->ch == ch) return s->plain;
  for (const Run& r : kRuns) {
    if (ch < r.first || ch > r.last) continue;
    // U+1EC5 is odd and lies in an E run with capitals on even codes, so it is small and gives
    // "e". U+01CD is odd in a run with odd capitals and gives "A".
    const bool capital = ((ch & 1) != 0) == r.odd_capital;
    const auto i = static_cast<std::size_t>(r.base - 'A');
    return capital ? kCapitals.substr(i, 1) : kSmall.substr(i, 1);
  }
  return "?";
}

std::string plain_letters(std::string_view text) {
  std::string out;
  // Only a first guess: ½ takes two bytes and becomes the three of "1/2".
  out.reserve(text.size());
  char32_t before = 0;
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      before = c;
      text.remove_prefix(1);
      continue;
    }
    const FrontChar f = front_char(text);
    out += plain_form(f.ch, before);
    // Keeps the character as it was read, not its plain form, because the ß rule looks at the case
    // of the original.
    before = f.ch;
    text.remove_prefix(f.bytes);
  }
  return out;
}

}  // namespace koba::platform
