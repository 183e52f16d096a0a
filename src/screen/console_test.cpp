/*
 * Drives the console over a scripted terminal from ConsoleFixture and checks when a read must
 * throw instead of giving a key. One test covers a terminal whose input has ended, the other a
 * guard that refuses to wait.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include "screen/entry.h"
#include "support/test_console.h"

namespace koba::screen {
namespace {

using ConsoleTest = ConsoleFixture;

// The 5 after `text` is the full length, so the first typed character replaces the whole "AB" and
// four spaces pad it.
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
  EXPECT_TRUE(term.leftover().starts_with("1 key left unused: keys Enter at ")) << term.leftover();
  term.clear_script();
}

TEST_F(ConsoleTest, TheWaitGuardRunsBeforeEveryRead) {
  struct Refused {};
  bool writing = false;
  console.set_wait_guard([&] {
    if (writing) throw Refused{};
  });
  term.keys("a b");
  EXPECT_EQ(console.read_key(), Key('a'));
  writing = true;
  EXPECT_THROW((void)console.read_key(), Refused);
  EXPECT_THROW((void)console.poll_key(), Refused);
  writing = false;
  EXPECT_EQ(console.poll_key(), Key('b')) << "a refused read took no key";
  // An idle procedure that leaves a write open is caught as it returns.
  console.set_idle([&] { writing = true; });
  term.idle().keys("c");
  EXPECT_THROW((void)console.read_key(), Refused);
  // Disarmed before the flag is cleared, or another idle run could set it again during the next
  // read.
  console.set_idle({});
  writing = false;
  EXPECT_EQ(console.read_key(), Key('c')) << "the read refused after the idle procedure took no key";
}

}  // namespace
}  // namespace koba::screen
