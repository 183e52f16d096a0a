#include "screen/keys.h"

#include <gtest/gtest.h>

namespace koba::screen {
namespace {

std::string names(std::string_view bytes) {
  std::string out;
  for (Key k : decode_keys(bytes)) out += (out.empty() ? "" : " ") + key_name(k);
  return out;
}

TEST(KeyDecoding, SequencesOfTheCommonTerminals) {
  struct Case {
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"\r", "Enter"},                  {"\x1b", "Esc"},
      {"\x1b[13;5u", "Ctrl-Enter"},     {"\x1b[27;5u", "Ctrl-Esc"},        // tmux extended-keys
      {"\x1b[27;5;13~", "Ctrl-Enter"},  {"\x1b[27;5;27~", "Ctrl-Esc"},     // xterm modifyOtherKeys
      {"\n", "Ctrl-Enter"},             {"\x18", "Ctrl-Esc"},              // stand-ins Ctrl-J, Ctrl-X
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
      {"\x1bOA\x1bOB", "Up Down"},      // application cursor keys
      {"\x1b[5~\x1b[6~", "PgUp PgDn"},  {"\x1b[5;5~\x1b[6;5~", "Ctrl-PgUp Ctrl-PgDn"},
      {"\x1b[2~\x1b[3~", "Ins Del"},    {"\x7f\x08", "Backspace Backspace"},
      {"\t\x1b[Z", "Tab Shift-Tab"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", "Home End Home End Home"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},                        // xterm
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", "F1 F5 F6 F10"},               // screen, tmux
      {"\x1b[[A\x1b[[E", "F1 F5"},                                        // Linux console
      {"\x1b[23~\x1b[24~\x1b[24;5~", "F11 F12 Ctrl-F12"},
      {"\x04", "Ctrl-F12"},                                               // stand-in Ctrl-D
      {"\x1bm\x1bV", "Alt-M Alt-V"},    {"\x1b[27;3;109~\x1b[109;3u", "Alt-M Alt-M"},
      {"\x1b\x1b", "Esc Esc"},
      {"aZ 9", "a Z   9"},
      // Typed characters in UTF-8, every one a key; with the top bit set they are never
      // Alt-letters (Ö, ö, á, Ú were taken for Alt-V, Alt-V, Alt-A, Alt-Z).
      {"Mu\xc3\xb1oz", "M u ñ o z"},
      {"\xc3\x96\xc3\xb6\xc3\xa1\xc3\x9a \xc5\x81", "Ö ö á Ú   Ł"},
      {"\xe2\x82\xac\xe6\xbc\xa2\xf0\x9f\x98\x80", "€ 漢 😀"},
      {"\xd6x\xe1\xf1", "Ö x á ñ"},  // bytes that start no UTF-8 character: Latin-1 (an 8-bit terminal)
      {"\xc2\x9b", ""},                 // a C1 control is no character to type
      // Alt with a key that is not a letter is Esc and the key: a quick Esc then Down, as tmux
      // and xterm report it.
      {"\x1b[1;3B\x1b[1;3A", "Esc Down Esc Up"},
      {"\x1b[6;3~\x1b[13;3u", "Esc PgDn Esc Enter"},
      {"\x1b\x1b[B", "Esc Down"},
      {"\x1b[99~", ""},                 // unknown sequences are dropped
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoding, PiecesWaitForTheRestOfASequence) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_TRUE(d.feed("[1").empty());
  const auto keys = d.feed("3;5u");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], Key(Key::CtrlEnter));
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_TRUE(d.lone_esc());
  const auto lone = d.flush();
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0], Key(Key::Esc)) << "a lone Esc is Esc once no byte follows";
  EXPECT_TRUE(d.feed("\xc5").empty()) << "the rest of Ł may follow";
  EXPECT_FALSE(d.lone_esc());
  const auto letter = d.feed("\x81");
  ASSERT_EQ(letter.size(), 1u);
  EXPECT_EQ(letter[0], Key(0x141));
}

TEST(KeyNames, RoundTrip) {
  for (const char* n : {"Enter", "Ctrl-Enter", "Ctrl-Esc", "F12", "Ctrl-F12", "Alt-Z", "Ctrl-PgDn", "x", "ñ", "Ł", "漢"}) {
    const auto k = key_from_name(n);
    ASSERT_TRUE(k.has_value()) << n;
    EXPECT_EQ(key_name(*k), n);
  }
  EXPECT_FALSE(key_from_name("Hyper-Q").has_value());
  EXPECT_FALSE(key_from_name("ñx").has_value());
}

}  // namespace
}  // namespace koba::screen
