/*
 * Checks how the scripted terminal accounts for items a program did not read: the wording and the
 * source lines in leftover, the cut after the first items, and the two ways a destroyed terminal
 * reports. Expected texts hold "@" where a file and line belong, and at_line fills them in from
 * __LINE__. The scripts must therefore keep their distance from the __LINE__ that stands for them.
 */
#include "screen/virtual_terminal.h"

#include <gtest/gtest.h>

namespace koba::screen {
namespace {

// A program that reads n keys and returns.
void read_keys(VirtualTerminal& t, int n) {
  for (int i = 0; i < n; ++i) (void)t.read_key(1000);
}

// The expected text with each "@" as this file and the line.
std::string at_line(std::string text, int line) {
  const std::string where = "virtual_terminal_test.cpp:" + std::to_string(line);
  // The search goes on behind the inserted text, so each "@" is replaced once.
  for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + where.size())) {
    text.replace(at, 1, where);
  }
  return text;
}

TEST(VirtualTerminal, LeftoverNamesWhatTheProgramNeverRead) {
  const auto check = [](const Screen&) {};
  struct Case {
    const char* what;
    // Reads, not items: a check runs within the read that reaches it, so two reads use up "a", a
    // check and Enter.
    int reads;
    std::string left;  // "@": the line of the script
    int line;
    std::function<void(VirtualTerminal&)> script;
  };
  // Each script stands on the line of its case.
  const Case cases[] = {
      {"all read, the check included", 2, "", __LINE__, [&](auto& t) { t.keys("a").then(check).keys("Enter"); }},
      {"the program returns before its last check", 2, "2 checks, 1 key left unused: check at @, keys Esc at @, check at @",
       __LINE__, [&](auto& t) { t.keys("a Enter").then(check).keys("Esc").then(check); }},
      {"typed text quoted, named keys apart", 1, "8 keys left unused: keys \"12 ab\" Tab F2 Alt-M at @",
       __LINE__, [](auto& t) { t.keys("x").type("12 ab").keys("Tab F2 Alt-M"); }},
      {"a pause and the end of input", 0,
       "1 key, 1 pause, the end of input left unused: pause of 500 ms at @, keys Enter at @, end of input at @",
       __LINE__, [](auto& t) { t.idle(500).keys("Enter").end_of_input(); }},
      {"a long run of keys is cut short", 0, "16 keys left unused: keys \"abcdefghijkl\" ... at @",
       __LINE__, [](auto& t) { t.type("abcdefghijklmnop"); }},
  };
  for (const auto& c : cases) {
    VirtualTerminal t;
    c.script(t);
    read_keys(t, c.reads);
    EXPECT_EQ(t.leftover(), at_line(c.left, c.line)) << c.what;
    // This terminal has no leftover report, so items still queued at the end of the loop body
    // would abort the test process.
    t.clear_script();
  }
}

TEST(VirtualTerminal, OnlyTheFirstItemsAreShown) {
  VirtualTerminal t;
  // Each pause ends a run of keys, so the four rounds make eight items, of which six are shown.
  // The __LINE__ - 3 below counts back to this loop: a line added in between breaks the expected
  // text.
  for (int i = 0; i < 4; ++i) t.keys("Enter").idle(10);
  EXPECT_EQ(t.leftover(), at_line("4 keys, 4 pauses left unused: keys Enter at @, pause of 10 ms at @, keys Enter at @, "
                                  "pause of 10 ms at @, keys Enter at @, pause of 10 ms at @, ...",
                                  __LINE__ - 3));
  t.clear_script();
}

TEST(VirtualTerminal, AScriptLeftUnusedIsReportedWhenTheTerminalGoes) {
  std::vector<std::string> reports;
  int line = 0;
  {
    VirtualTerminal t(nullptr, [&](const std::string& what) { reports.push_back(what); });
    // The comma keeps __LINE__ on the line that queues the keys.
    t.keys("a b"), line = __LINE__;
    read_keys(t, 1);
  }
  {
    VirtualTerminal t(nullptr, [&](const std::string& what) { reports.push_back(what); });
    t.keys("a b");
    read_keys(t, 3);  // the script ran dry: the program was told to leave, and nothing is left
  }
  // One report in all: the second terminal's third read found the script empty, so its destructor
  // had nothing to tell.
  EXPECT_EQ(reports, std::vector<std::string>{at_line("1 key left unused: keys \"b\" at @", line)});
}

TEST(VirtualTerminalDeath, AScriptLeftUnusedWithoutAReportEndsTheProcess) {
  // The statement runs in a child process, whose standard error is matched against the pattern;
  // the line number is left open.
  EXPECT_DEATH(
      {
        VirtualTerminal t;
        t.keys("Enter");
      },
      "the key script was not used up: 1 key left unused: keys Enter at virtual_terminal_test.cpp:");
}

}  // namespace
}  // namespace koba::screen
