/*
 * Checks case changes over several alphabets, trimming with a chosen set of blanks, and comparison
 * that ignores ASCII case only. The tables pair each text with its expected results, including
 * empty texts and a byte that is not valid UTF-8.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

TEST(TextTest, LettersChangeCaseWhateverTheirAlphabet) {
  struct Case {
    std::string_view text, capitals, small;
  } cases[] = {
      {"muñoz Jr. 3a", "MUÑOZ JR. 3A", "muñoz jr. 3a"},
      {"łódź Żółć", "ŁÓDŹ ŻÓŁĆ", "łódź żółć"},
      {"Straße ÿ", "STRAßE Ÿ", "straße ÿ"},  // ß has no capital of one letter
      {"İstanbul ılık", "İSTANBUL ıLıK", "İstanbul ılık"},  // dotted and dotless i stay
      {"Ελένη Жанна", "ΕΛΈΝΗ ЖАННА", "ελένη жанна"},
      {"Nguyễn Thị Ngọc Đường Ơn", "NGUYỄN THỊ NGỌC ĐƯỜNG ƠN", "nguyễn thị ngọc đường ơn"},
      {"× ÷ 漢 \xF1", "× ÷ 漢 \xF1", "× ÷ 漢 \xF1"},  // a byte that is no character stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upper(c.text), c.capitals) << c.text;
    EXPECT_EQ(lower(c.text), c.small) << c.text;
  }
  EXPECT_EQ(upper('z'), 'Z');
  // '{' follows 'z' and '@' precedes 'A' in ASCII, so these two catch a range that is one too
  // wide.
  EXPECT_EQ(upper('{'), '{');
  EXPECT_EQ(lower('@'), '@');
  EXPECT_EQ(upper(static_cast<char>(0xF1)), static_cast<char>(0xF1)) << "one byte: only ASCII letters";
}

// The blanks are a set of characters, not a sequence. With only " " given, the tab in front of "\t
// x\r" stops the trimming, and the blank behind it stays.
TEST(TextTest, TrimsTheGivenBlanksAtEachEnd) {
  struct Case {
    std::string_view text, blanks, both, left, right;
  } cases[] = {
      {"  A B  ", " ", "A B", "A B  ", "  A B"},
      {"", " ", "", "", ""},
      {"    ", " ", "", "", ""},
      {"\t x\r", " ", "\t x\r", "\t x\r", "\t x\r"},
      {"\t x \r", " \t\r", "x", "x \r", "\t x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.text, c.blanks), c.both) << c.text;
    EXPECT_EQ(trim_left(c.text, c.blanks), c.left) << c.text;
    EXPECT_EQ(trim_right(c.text, c.blanks), c.right) << c.text;
  }
}

TEST(TextTest, SameIgnoringCase) {
  EXPECT_TRUE(same_ignoring_case("Łódź springs", "Łódź SPRINGS"));
  EXPECT_TRUE(same_ignoring_case("", ""));
  // Both orders are tried, since a shorter text must not match as the beginning of a longer one on
  // either side.
  EXPECT_FALSE(same_ignoring_case("SPRING", "SPRINGS"));
  EXPECT_FALSE(same_ignoring_case("SPRINGS", "SPRING"));
  EXPECT_FALSE(same_ignoring_case("Ñ", "ñ"));  // only the ASCII letters are alike
}

}  // namespace
}  // namespace koba::platform
