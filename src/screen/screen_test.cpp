#include "screen/screen.h"

#include <gtest/gtest.h>

namespace koba::screen {
namespace {

TEST(ScreenTest, TextTakesACellACharacterAndNothingPushesARowAside) {
  Screen s;
  s.put(1, 1, "Muñoz|Łukasz|", kNormal);
  EXPECT_EQ(s.at(1, 3).ch, U'ñ');
  EXPECT_EQ(s.at(1, 6).ch, U'|');
  EXPECT_EQ(s.text(1, 1, 13), "Muñoz|Łukasz|");
  // A wide character or a mark alone would take other than one cell of the terminal: it shows
  // as the replacement character, and the row's columns stay where they are.
  s.put(2, 1, "a漢b\xCC\x81|", kNormal);
  EXPECT_EQ(s.text(2, 1, 5), "a\uFFFDb\uFFFD|");
  s.put_centred(3, 1, 10, "Peña", kNormal);
  EXPECT_EQ(s.text(3, 1, 10), "   Peña   ");
  s.put(4, 78, "Müller", kNormal);
  EXPECT_EQ(s.text(4, 78, 3), "Mül") << "cut at the screen's edge";
  Window w(s, Rect{10, 10, 3, 8}, kNormal);
  w.put(2, 2, "Ñandú-Ñandú");
  EXPECT_EQ(s.text(11, 11, 7), "Ñandú-\xE2\x95\x91") << "cut at the right border";
}

TEST(ScreenTest, RowsCompareCellByCell) {
  Screen a, b;
  EXPECT_TRUE(a.same_row(b, 5));
  b.put(5, 80, "x", kNormal);
  EXPECT_FALSE(a.same_row(b, 5));
  EXPECT_TRUE(a.same_row(b, 4));
  b.put(5, 80, " ", kMenuAttr);
  EXPECT_FALSE(a.same_row(b, 5)) << "a colour is part of the cell";
}

}  // namespace
}  // namespace koba::screen
