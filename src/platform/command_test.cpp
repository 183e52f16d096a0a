#include "platform/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace koba::platform {
namespace {

namespace fs = std::filesystem;

struct CommandTest : ::testing::Test {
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

}  // namespace
}  // namespace koba::platform
