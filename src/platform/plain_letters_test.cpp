#include "platform/plain_letters.h"

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

TEST(PlainLettersTest, LettersFoldToTheirBaseAndNoneIsDropped) {
  struct Case {
    std::string_view text, plain;
  } cases[] = {
      {"MUÑOZ", "MUNOZ"},
      {"MÜLLER", "MULLER"},
      {"Hauptstraße 5", "Hauptstrasse 5"},
      {"STRAßE 5", "STRASSE 5"},  // after a capital, in capitals
      {"Łukasz Żółć", "Lukasz Zolc"},
      {"O'Brien-Peña", "O'Brien-Pena"},
      {"Æsir Œuvre Þór", "AEsir OEuvre THor"},
      {"Nguyễn Thị Ánh", "Nguyen Thi Anh"},
      {"Ștefan Țurcanu", "Stefan Turcanu"},
      {"Cafe\u0301", "Cafe"},  // the accent typed after its letter
      {"“Bob” – Jr…", "\"Bob\" - Jr..."},
      {"Жанна 漢", "????? ?"},   // no plain form: a "?" keeps each place
      {"12 ELM ST", "12 ELM ST"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_letters(c.text), c.plain) << c.text;
}

}  // namespace
}  // namespace koba::platform
