#include "platform/text.h"

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

TEST(TextTest, CaseChangesOnlyAsciiLetters) {
  // The bytes of a UTF-8 letter stay as they are: Ñ is C3 91, ñ is C3 B1.
  EXPECT_EQ(upper("muñoz Jr. 3a"), "MUñOZ JR. 3A");
  EXPECT_EQ(lower("MUÑOZ [Z]"), "muÑoz [z]");
  EXPECT_EQ(upper('z'), 'Z');
  EXPECT_EQ(upper('{'), '{');
  EXPECT_EQ(lower('@'), '@');
  EXPECT_EQ(upper(static_cast<char>(0xF1)), static_cast<char>(0xF1));  // a Latin-1 ñ
}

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
  EXPECT_FALSE(same_ignoring_case("SPRING", "SPRINGS"));
  EXPECT_FALSE(same_ignoring_case("SPRINGS", "SPRING"));
  EXPECT_FALSE(same_ignoring_case("Ñ", "ñ"));  // only the ASCII letters are alike
}

}  // namespace
}  // namespace koba::platform
