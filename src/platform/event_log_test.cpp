/*
 * Appends through EventLog to real files and then reads the bytes of those files back, so that
 * what a program leaves on disk is checked along with what append returns. The fixture gives every
 * test the path of a log in its own TestFolder. Small limits force the move aside after a few
 * lines or while two processes write, and the last test puts obstacles at the path itself.
 */
#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/file_text.h"
#include "support/test_folder.h"

namespace koba::platform {
namespace {

// A last line without a line break still counts as a line, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& path) {
  std::istringstream in(file_bytes(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The folder is declared before the path because members are initialised in that order and the
// path is built from it.
struct EventLogTest : ::testing::Test {
  store::TestFolder folder{false};
  std::string path = folder.path() + "/KOBA.LOG";
};

TEST_F(EventLogTest, OneLinePerEventWithLineBreaksMadeBlanks) {
  EventLog log(path);
  EXPECT_EQ(log.append("first"), "");
  EXPECT_EQ(log.append("a print\nto\tLPT1 failed"), "");
  EXPECT_EQ(file_bytes(path), "first\na print to LPT1 failed\n");
}

TEST_F(EventLogTest, AFullLogIsMovedAsideAndBegunAfresh) {
  EventLog log(path, 100);
  const std::string line(29, 'x');  // 30 bytes with its line break
  // Three lines make 90 bytes and fit in 100. The digit put first in each tells later which line
  // began the new file.
  for (char c : {'1', '2', '3', '4'}) ASSERT_EQ(log.append(std::string(1, c) + line.substr(1)), "");
  // The fourth line would have made 120 bytes: the first three went aside.
  EXPECT_EQ(lines_of(log.old_path()).size(), 3u);
  ASSERT_EQ(lines_of(path).size(), 1u);
  EXPECT_EQ(lines_of(path)[0][0], '4');
  for (int i = 0; i < 10; ++i) ASSERT_EQ(log.append(line), "");
  EXPECT_LE(std::filesystem::file_size(path) + std::filesystem::file_size(log.old_path()), 200u)
      << "never more than twice the limit is kept";
}

TEST_F(EventLogTest, TwoProgramsAppendingAtOnceNeverMixOrLoseLines) {
  constexpr int kLines = 500;
  // A limit above what one program writes (so both are kept) and below what both do (so the
  // log is moved aside while they append).
  EventLog log(path, 24'000);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The blank after "child" makes both names six characters, so every line is 6+1+5+1+30 = 43
  // long. With line breaks, one program writes 22,000 bytes and both write 44,000, either side of
  // the limit.
  const char* mine = child == 0 ? "child " : "parent";
  bool ok = true;
  // The append stands left of && so that it still runs after an earlier one has failed.
  for (int i = 0; i < kLines; ++i) ok = log.append(fmt::format("{} {:05d} {}", mine, i, std::string(30, '.'))).empty() && ok;
  // The child leaves by _exit, without unwinding into the test framework or the fixture's
  // clean-up, and reports through its exit status.
  if (child == 0) _exit(ok ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The older part is read first, so each program's numbers stay in the order written.
  std::vector<std::string> kept = lines_of(log.old_path());
  for (std::string& l : lines_of(path)) kept.push_back(l);
  // Each program's lines kept are its newest, without a gap: a move aside drops only the oldest.
  std::map<std::string, std::vector<int>> seen;
  for (const std::string& l : kept) {
    // The length is checked before the fixed positions are cut out and turned into a number.
    ASSERT_EQ(l.size(), 43u) << "a line mixed with another: " << l;
    seen[l.substr(0, 6)].push_back(std::stoi(l.substr(7, 5)));
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(log.old_path()));
  for (const auto& [who, numbers] : seen) {
    EXPECT_EQ(numbers.back(), kLines - 1) << who;
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << who;
  }
}

TEST_F(EventLogTest, ALogThatCannotBeWrittenSaysWhy) {
  EventLog missing(folder.path() + "/no-such-folder/KOBA.LOG");
  EXPECT_EQ(missing.append("x"), "No such file or directory");
  std::filesystem::create_directory(path);
  EXPECT_NE(EventLog(path).append("x"), "");
  std::filesystem::remove(path);
  const std::string target = folder.path() + "/elsewhere.txt";
  std::ofstream(target) << "kept\n";
  std::filesystem::create_symlink(target, path);
  // The link's target exists and could be written, so only a refusal to follow it gives an error
  // here.
  EXPECT_NE(EventLog(path).append("x"), "");
  EXPECT_EQ(file_bytes(target), "kept\n") << "a link is never followed";
}

}  // namespace
}  // namespace koba::platform
