/*
 * Checks the UTF-8 helpers on whole characters, on malformed bytes and on terminal widths. The
 * first and last tests walk a table and print the failing text or code point; the middle one makes
 * single calls on raw bytes.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

TEST(Utf8Test, CharactersAreCountedCutAndPaddedAsCharactersNotBytes) {
  struct Case {
    std::string_view text;
    std::size_t chars;
    std::string_view first3, after3, fit7;
  } cases[] = {
      {"Muñoz", 5, "Muñ", "oz", "Muñoz  "},
      {"Łukasz", 6, "Łuk", "asz", "Łukasz "},
      {"O'Brien-Peña", 12, "O'B", "rien-Peña", "O'Brien"},
      {"ab", 2, "ab", "", "ab     "},
      {"€→😀x", 4, "€→😀", "x", "€→😀x   "},
      {"", 0, "", "", "       "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(char_count(c.text), c.chars) << c.text;
    EXPECT_EQ(first_chars(c.text, 3), c.first3) << c.text;
    EXPECT_EQ(after_chars(c.text, 3), c.after3) << c.text;
    EXPECT_EQ(fit_chars(c.text, 7), c.fit7) << c.text;
  }
  // The ten characters kept take eleven bytes, as ñ takes two.
  EXPECT_EQ(last_chars("/home/muñoz/data", 10), "muñoz/data");
}

TEST(Utf8Test, BytesThatAreNotUtf8ReadAsLatin1AndNothingIsLost) {
  // MÜLLER as versions before this one stored it, a cut-off character, a stray continuation byte.
  EXPECT_FALSE(is_utf8("M\xDCLLER"));
  EXPECT_EQ(as_utf8("M\xDCLLER"), "MÜLLER");
  EXPECT_EQ(as_utf8("Cut \xC3"), "Cut Ã");
  // A continuation byte with no lead byte stands for U+0080, which UTF-8 writes as C2 80.
  EXPECT_EQ(as_utf8("\xA9 \x80"), "© \xC2\x80");
  EXPECT_TRUE(is_utf8("MÜLLER Łukasz 漢字"));
  EXPECT_EQ(as_utf8("MÜLLER Łukasz"), "MÜLLER Łukasz") << "UTF-8 stays as it is";
  EXPECT_FALSE(is_utf8("\xC0\x80")) << "an overlong form";
  // These bytes would spell U+D800, which no well-formed text may hold.
  EXPECT_FALSE(is_utf8("\xED\xA0\x80")) << "a surrogate";
  EXPECT_EQ(char_count("M\xDCLLER"), 6u);
  // F1 would open a four-byte character, but C3 cannot continue it: F1 alone becomes ñ, and C3 B1
  // still reads as one character.
  EXPECT_EQ(characters("a\xF1\xC3\xB1"), U"añ\u00F1");
}

TEST(Utf8Test, CellsOfATerminal) {
  struct Case {
    char32_t ch;
    int cells;
  } cases[] = {
      {U'a', 1},    {U'ñ', 1},    {U'Ł', 1},     {U'ß', 1},      {U'Ж', 1},     {U'─', 1},
      {U'漢', 2},   {U'한', 2},   {U'😀', 2},    {0xFF21, 2},    {0x3000, 2},  // full-width A, ideographic space
      {0x0301, 0},  {0x200D, 0},  {0xFE0F, 0},   {0x1F3FB, 0},   {0x07, 0},    {0x9B, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_width(c.ch), c.cells) << std::hex << static_cast<unsigned>(c.ch);
}

}  // namespace
}  // namespace koba::platform
