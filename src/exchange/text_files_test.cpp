// Exchange files written whole: a name that leads to a data file is never replaced.
#include "exchange/text_files.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/test_folder.h"

namespace koba::exchange {
namespace {

namespace fs = std::filesystem;

TEST(WholeFiles, ANameThatLeadsToADataFileIsLeftAndNothingWritten) {
  store::TestFolder folder{false};
  const std::string dir = folder.path();
  // The history is a link to the file that holds it, named as an export would be; another
  // export's name is a second name of the sessions, a third a link to them.
  { std::ofstream(dir + "/950408A.KOB", std::ios::binary) << "the history"; }
  fs::create_symlink("950408A.KOB", dir + "/VICTIMG.DAT");
  { std::ofstream(dir + "/SESSION.DAT", std::ios::binary) << "the sessions"; }
  fs::create_hard_link(dir + "/SESSION.DAT", dir + "/950409A.KOB");
  fs::create_symlink("SESSION.DAT", dir + "/950410A.KOB");
  const std::pair<const char*, const char*> cases[] = {
      {"950408A.KOB", "950408A.KOB is Koba's own file; nothing was written."},
      {"950409A.KOB", "950409A.KOB is one of several names of one file; nothing was written."},
      {"950410A.KOB", "950410A.KOB is a link to another file; nothing was written."},
  };
  for (const auto& [name, told] : cases) EXPECT_EQ(write_whole_file(dir, name, "EXPORT\r\n"), told);
  EXPECT_EQ(file_bytes(dir + "/VICTIMG.DAT"), "the history");
  EXPECT_EQ(file_bytes(dir + "/SESSION.DAT"), "the sessions");
  EXPECT_TRUE(fs::is_symlink(dir + "/950410A.KOB"));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string()[0] == '.' ? 100 : 1;
  EXPECT_EQ(files, 5u) << "no scratch file is left beside them";
  EXPECT_EQ(write_whole_file(dir, "950411A.KOB", "EXPORT\r\n"), "");
  EXPECT_EQ(file_bytes(dir + "/950411A.KOB"), "EXPORT\r\n");
}

}  // namespace
}  // namespace koba::exchange
