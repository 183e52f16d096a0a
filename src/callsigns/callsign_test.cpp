/*
 * Tables of good and bad values run straight through the pure rules, so no station or form is
 * needed; the message-showing checks are not exercised here.
 */
#include "callsigns/callsign.h"

#include <gtest/gtest.h>

namespace koba::callsigns {
namespace {

TEST(CallSignRule, ValidAndInvalidCalls) {
  for (const char* ok : {"W1AW", "KA1ABC", "AL7X", "NP4AB", "WH6ABC", "A1AB", "K1AB", "N0XYZ", "", "      ", "W1AW  "}) {
    EXPECT_TRUE(valid_us_call(ok)) << ok;
  }
  // Near misses: AM is one past the last A prefix, K1ABCD has four suffix letters, W1A2 has a
  // second digit, and KA1 is too short.
  for (const char* bad : {"W1A", "1ABC", "KAB1C", "AM1AB", "K1ABCD", "W1A2", "w1aw", "WABC", "W1", "W 1AB", "KA1", "X1ABC"}) {
    EXPECT_FALSE(valid_us_call(bad)) << bad;
  }
}

TEST(CallAreaRule, LeadingZerosAndTheFourSpecialAreas) {
  for (const char* ok : {"05", "01", "09", "10", "12", "13", "DX"}) EXPECT_TRUE(valid_call_area(ok)) << ok;
  // One digit is not enough, with or without a blank: "5 " has two characters but fails the digit
  // test.
  for (const char* bad : {"5", " 5", "14", "00", "  ", "", "dx", "5 ", "1A"}) EXPECT_FALSE(valid_call_area(bad)) << bad;
}

TEST(ApplicationNumbers, TheFrnIsTenDigitsAndAnEmailAddressHasOneAtAndADotAfterIt) {
  for (const char* ok : {"", "          ", "0012345678", "9999999999", "0000000001  "}) EXPECT_TRUE(valid_frn(ok)) << ok;
  // The last three have exactly ten characters, so only the digit test can refuse them.
  for (const char* bad : {"12345678", "00123456789", "001234567X", "0012 45678", "-012345678"}) {
    EXPECT_FALSE(valid_frn(bad)) << bad;
  }
  for (const char* ok : {"", "ana@example.org", "w1aw+ve@mail.arrl.net", "a@b.c", "o'brien@x.ie   "}) {
    EXPECT_TRUE(valid_email(ok)) << ok;
  }
  for (const char* bad : {"ana.example.org", "@example.org", "ana@@example.org", "ana@b@example.org", "ana@example",
                          "ana@.org", "ana@example.", "ana smith@example.org", "ana@exa mple.org"}) {
    EXPECT_FALSE(valid_email(bad)) << bad;
  }
}

}  // namespace
}  // namespace koba::callsigns
