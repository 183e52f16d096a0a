/*
 * Runs real programs through SystemCommandRunner and checks what comes back: exit status, kept
 * output and the ending of a program that hangs. The programs work in a folder made for each test
 * and removed after it.
 */
#include "platform/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace koba::platform {
namespace {

namespace fs = std::filesystem;

struct CommandTest : ::testing::Test {
  // The process number keeps test programs running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("koba-command-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const char* name) {
    std::ifstream in(dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(CommandTest, AppendedValuesStayLiteralWords) {
  {
    std::ofstream script(dir / "record.sh");
    // Puts each word in brackets, so a split, joined or trimmed argument would show, such as the
    // leading blank of " 930".
    script << "for a in \"$@\"; do printf '[%s]' \"$a\" >> args.txt; done\n";
  }
  SystemCommandRunner runner(dir.string());
  const int rc = runner.run_shell("sh record.sh  FIXED", {"1", "951225", "$(touch pwned)", "; touch x", " 930"});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read("args.txt"), "[FIXED][1][951225][$(touch pwned)][; touch x][ 930]");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(CommandTest, ExitStatusAndMissingProgram) {
  SystemCommandRunner runner(dir.string());
  EXPECT_EQ(runner.run_shell("exit 3", {}), 3);
  EXPECT_EQ(runner.run_program("/bin/true", {}), 0);
  EXPECT_EQ(runner.run_program("/nonexistent/program", {}), 127);
}

TEST_F(CommandTest, AWatchedProgramKeepsItsMessageAndCanBeStopped) {
  SystemCommandRunner runner(dir.string());
  int calls = 0;
  // True on every call, so these programs run to their end.
  auto keep_waiting = [&](std::int64_t) { return ++calls > 0; };
  const auto refused = runner.run_watched("sh", {"-c", "echo 'request id is PDF-1'; echo 'no such queue' >&2; exit 2"},
                                          keep_waiting);
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(refused.stopped);
  EXPECT_NE(refused.output.find("request id is PDF-1\n"), std::string::npos);
  EXPECT_NE(refused.output.find("no such queue\n"), std::string::npos);
  const auto missing = runner.run_watched("/nonexistent/lp", {}, keep_waiting);
  EXPECT_EQ(missing.status, 127);
  // The child writes this itself when execvp fails: the program's name, then the system's reason,
  // without a line end.
  EXPECT_EQ(missing.output, "/nonexistent/lp: No such file or directory");
  // A program that hangs, with a child of its own, is ended when the wait is stopped.
  const auto start = std::chrono::steady_clock::now();
  std::int64_t waited = 0;
  // The background sleep is in the same process group as the shell, so both are ended. The wait
  // stops at the first call with 300 ms or more.
  const auto hung = runner.run_watched("sh", {"-c", "sleep 30 & sleep 30"}, [&](std::int64_t ms) {
    waited = ms;
    return ms < 300;
  });
  EXPECT_TRUE(hung.stopped);
  EXPECT_EQ(hung.status, -1);
  EXPECT_GE(waited, 300);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const auto flood = runner.run_watched("sh", {"-c", "yes koba | head -c 100000"}, keep_waiting);
  // Status 0 shows that reading goes on after the limit; otherwise the full pipe would block the
  // writer.
  EXPECT_EQ(flood.status, 0);
  EXPECT_EQ(flood.output.size(), 4096u) << "only the first 4 KB of a message are kept";
}

}  // namespace
}  // namespace koba::platform
