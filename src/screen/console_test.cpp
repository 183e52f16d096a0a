#include "screen/console.h"

#include <gtest/gtest.h>

#include "screen/entry.h"
#include "screen/virtual_terminal.h"

namespace koba::screen {
namespace {

struct ConsoleTest : ::testing::Test {
  platform::FakeClock clock{1'000'000};
  VirtualTerminal term{&clock};
  Console console{term, clock};
};

TEST_F(ConsoleTest, EndOfInputEndsEveryLaterRead) {
  int idle_runs = 0;
  console.set_idle([&] { ++idle_runs; });
  std::string text = "AB";
  term.type("x").end_of_input().keys("Enter");  // nothing after the end is read
  EXPECT_THROW((void)edit_entry(console, 3, 3, 5, text, 5, EntryStyle{}), TerminalGone);
  EXPECT_EQ(text, "x    ") << "what was typed stays where the editing left it; the caller decides";
  EXPECT_THROW((void)console.read_key(), TerminalGone);
  EXPECT_THROW((void)console.poll_key(), TerminalGone);
  EXPECT_EQ(idle_runs, 0) << "a gone terminal is not waited on";
}

}  // namespace
}  // namespace koba::screen
