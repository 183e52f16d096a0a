#include "screen/terminal_type.h"

#include <gtest/gtest.h>

namespace koba::screen {
namespace {

TEST(TerminalType, RefusedWhereTheCursorCannotBePlaced) {
  struct Case {
    const char* term;
    const char* refusal;  // a part of the reason; null: the terminal is taken
  } cases[] = {
      {"xterm-256color", nullptr},
      {"linux", nullptr},
      {"tmux-256color", nullptr},
      {"vt100", nullptr},  // monochrome, but it places the cursor
      {"dumb", "(TERM=dumb) cannot place the cursor"},
      {"no-such-terminal", "\"no-such-terminal\" is not known here"},
      {"", "TERM is not set"},
      {nullptr, "TERM is not set"},
  };
  for (const Case& c : cases) {
    const std::string why = terminal_refusal(c.term);
    if (c.refusal == nullptr) {
      EXPECT_EQ(why, "") << c.term;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << (c.term ? c.term : "(unset)") << ": " << why;
    }
  }
}

}  // namespace
}  // namespace koba::screen
