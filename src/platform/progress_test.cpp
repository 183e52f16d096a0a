#include "platform/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/formats.h"

namespace koba::platform {
namespace {

struct Recorder final : ProgressView {
  std::vector<ProgressState> seen;
  void draw(const ProgressState& s) override { seen.push_back(s); }
};

TEST(Progress, RedrawsAtMostFourTimesASecondFromTheStepItself) {
  FakeClock clock(10'000);
  Recorder view;
  Progress progress(clock, &view);
  progress.start("Purging", 1000, "sessions");
  ASSERT_EQ(view.seen.size(), 1u) << "a stage is shown as soon as it starts";
  EXPECT_EQ(view.seen[0].done, 0);
  for (int i = 0; i < 1000; ++i) {
    clock.advance_ms(1);
    progress.advance();
  }
  // Drawn at 0.25, 0.5, 0.75 and 1 s after the start, and not in between.
  ASSERT_EQ(view.seen.size(), 5u);
  EXPECT_EQ(view.seen[1].done, 250);
  EXPECT_EQ(view.seen[4].done, 1000);
  // What the step says it is doing waits for the next drawing.
  progress.doing("Packing");
  EXPECT_EQ(view.seen.back().what, "Purging");
  progress.draw();
  EXPECT_EQ(view.seen.back().what, "Packing");
  EXPECT_EQ(progress.draws(), 6);
}

TEST(Progress, WithoutAViewNothingIsDrawn) {
  FakeClock clock;
  Progress progress(clock);
  progress.start("Copying", 3);
  clock.advance_ms(1000);
  progress.advance(3);
  progress.draw();
  EXPECT_EQ(progress.draws(), 0);
  EXPECT_EQ(progress.state().done, 3);
}

TEST(Progress, CountAndBar) {
  struct Case {
    long done, total;
    const char* unit;
    const char* count;
    int filled;  // of 40
  } cases[] = {
      {0, 0, "records", "", 0},  // a stage of unknown size has no count and no bar
      {0, 1000, "sessions", "0 of 1,000 sessions", 0},
      {412, 1000, "sessions", "412 of 1,000 sessions", 16},
      {136'999, 137'000, "records", "136,999 of 137,000 records", 39},
      {137'000, 137'000, "", "137,000 of 137,000", 40},
      {12, 9, "files", "12 of 9 files", 40},  // more than the total never overfills the bar
  };
  for (const Case& c : cases) {
    const ProgressState s{"x", c.done, c.total, c.unit};
    EXPECT_EQ(progress_count(s), c.count);
    EXPECT_EQ(progress_filled(s, 40), c.filled) << c.count;
  }
}

TEST(Progress, ThousandsAreSetApart) {
  const std::pair<long long, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {50'000, "50,000"}, {1'000'000, "1,000,000"}, {-1234, "-1,234"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(format_count(value), text);
}

// What a terminal line writes, byte for byte.
class TerminalLineTest : public ::testing::Test {
 protected:
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  std::string written() {
    std::fflush(out);
    return std::string(buffer, size);
  }
  void TearDown() override {
    std::fclose(out);
    std::free(buffer);
  }
};

TEST_F(TerminalLineTest, WritesOverItselfAndLeavesACleanLine) {
  {
    TerminalLine line(out, "koba copy");
    line.draw({"Copying VICTIMG.DAT", 5, 20, "records"});
    line.draw({"Done", 0, 0, ""});
    EXPECT_EQ(written(),
              "\rkoba copy: Copying VICTIMG.DAT  5 of 20 records [#####...............]"
              "\rkoba copy: Done" + std::string(55, ' '));
  }
  // Dropping the line blanks it and returns to the start of the line.
  EXPECT_EQ(written().substr(written().size() - 17), "\r" + std::string(15, ' ') + "\r");
}

TEST_F(TerminalLineTest, ALongLineGivesUpWhatIsDoneNotHowFar) {
  TerminalLine line(out, "kobasort");
  const std::string text = line.line({std::string(100, 'x'), 1, 2, ""});
  EXPECT_EQ(text, "kobasort: " + std::string(79 - 10 - 31, 'x') + "  1 of 2 [##########..........]");
  // Cut between characters, never inside one, at the terminal's width in characters.
  const std::string names = line.line({std::string(60, 'x') + "ÑÑÑÑÑÑÑÑÑÑ", 0, 0, ""}, 75);
  EXPECT_EQ(names, "kobasort: " + std::string(60, 'x') + "ÑÑÑÑÑ");
}

}  // namespace
}  // namespace koba::platform
