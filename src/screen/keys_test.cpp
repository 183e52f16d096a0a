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
      {"\xc3\xbc\xc2\xa7", "\xfc \xa7"},  // UTF-8 ü and § as their Latin-1 codes
      // Alt-letters as xterm sends them without Esc (8-bit input), in UTF-8 and as bytes:
      // Ö, ö, á, Ú; the same bytes where they are not letters with the top bit set stay text.
      {"\xc3\x96\xc3\xb6\xc3\xa1\xc3\x9a", "Alt-V Alt-V Alt-A Alt-Z"},
      {"\xd6x\xe1", "Alt-V x Alt-A"},
      {"\xc3\x80\xc3\x9f\xc3\xbf\xdf", "\xc0 \xdf \xff \xdf"},
      {"\xe2\x82\xac", ""},              // beyond Latin-1 (€): dropped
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
  const auto lone = d.flush();
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0], Key(Key::Esc)) << "a lone Esc is Esc once no byte follows";
}

TEST(KeyNames, RoundTrip) {
  for (const char* n : {"Enter", "Ctrl-Enter", "Ctrl-Esc", "F12", "Ctrl-F12", "Alt-Z", "Ctrl-PgDn", "x"}) {
    const auto k = key_from_name(n);
    ASSERT_TRUE(k.has_value()) << n;
    EXPECT_EQ(key_name(*k), n);
  }
  EXPECT_FALSE(key_from_name("Hyper-Q").has_value());
}

}  // namespace
}  // namespace koba::screen
