// Files an output may and may not be written to: a name planted in the data folder (a link to a
// data file or outside the folder, a second name of a data file, a pipe, a data file's target
// under another name) never gets a print, a PDF or its page file; a file written new and
// renamed into place never replaces such a name.
#include "print/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "print/output.h"
#include "support/fake_command.h"
#include "support/file_text.h"
#include "support/test_folder.h"

namespace koba::print {
namespace {

namespace fs = std::filesystem;

struct OutputFileTest : ::testing::Test {
  store::TestFolder folder{false};
  std::string outside = folder.path() + "-outside";
  platform::FakeCommandRunner runner;
  std::string file(const std::string& name) { return folder.path() + "/" + name; }

  OutputFileTest() {
    { std::ofstream(file("VICTIMG.DAT"), std::ios::binary) << "the history"; }
    { std::ofstream(file("SESSION.DAT"), std::ios::binary) << "the sessions"; }
    // A data file that is a link to the file that holds it, which has a name of its own.
    { std::ofstream(file("HISTORY.BAK"), std::ios::binary) << "the examiners"; }
    fs::create_symlink("HISTORY.BAK", file("VEINFO.DAT"));
    fs::create_symlink("VICTIMG.DAT", file("REPORTS.TXT"));
    fs::create_symlink("VICTIMG.DAT", file("ROSTER.PDF"));
    fs::create_symlink("../" + fs::path(outside).filename().string(), file("OUT.TXT"));
    fs::create_hard_link(file("SESSION.DAT"), file("SES.TXT"));
    fs::create_symlink("SESSION.DAT", file("CERT.PDF.pages"));
    ::mkfifo(file("PIPE.TXT").c_str(), 0600);
  }
  ~OutputFileTest() override { fs::remove(outside); }
  void expect_data_kept() {
    EXPECT_EQ(file_bytes(file("VICTIMG.DAT")), "the history");
    EXPECT_EQ(file_bytes(file("SESSION.DAT")), "the sessions");
    EXPECT_EQ(file_bytes(file("HISTORY.BAK")), "the examiners");
    EXPECT_FALSE(fs::exists(outside));
  }
};

TEST_F(OutputFileTest, APrintToANameThatLeadsElsewhereIsRefusedAndWritesNothing) {
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
      {"REPORTS.TXT", "REPORTS.TXT is a link to another file; nothing was printed."},
      {"+REPORTS.TXT", "REPORTS.TXT is a link to another file; nothing was printed."},
      {"OUT.TXT", "OUT.TXT is a link to another file; nothing was printed."},
      {"SES.TXT", "SES.TXT is one of several names of one file; nothing was printed."},
      {"PIPE.TXT", "PIPE.TXT is not a plain file; nothing was printed."},
      {"HISTORY.BAK", "HISTORY.BAK is Koba's own file; nothing was printed."},
      {"+ROSTER.PDF", "ROSTER.PDF is a link to another file; nothing was printed."},
      {"CERT.PDF", "CERT.PDF.pages is a link to another file; nothing was printed."},
  };
  for (const auto& c : cases) {
    Output out(folder.path(), {}, runner, c.name);
    out.write("ROSTER LINE\r\n");
    EXPECT_FALSE(out.close()) << c.name;
    EXPECT_TRUE(out.refused()) << c.name;
    EXPECT_EQ(out.refusal(), c.refusal);
    EXPECT_EQ(out.delivery().where, Delivery::Where::Nowhere);
  }
  EXPECT_TRUE(runner.calls.empty()) << "nor does the standard printer get it";
  expect_data_kept();
  EXPECT_TRUE(fs::is_symlink(file("REPORTS.TXT"))) << "the planted names are left as they are";
  EXPECT_FALSE(fs::exists(file("CERT.PDF")));
  // A plain file of its own is written as ever.
  Output out(folder.path(), {}, runner, "PLAIN.TXT");
  out.write("ROSTER LINE\r\n");
  EXPECT_TRUE(out.close());
  EXPECT_EQ(file_bytes(file("PLAIN.TXT")), "ROSTER LINE\r\n");
}

TEST_F(OutputFileTest, AFileRenamedIntoPlaceNeverReplacesANameThatLeadsElsewhere) {
  const struct {
    const char* name;
    Refusal refusal;
  } cases[] = {
      {"REPORTS.TXT", Refusal::Link}, {"OUT.TXT", Refusal::Link},     {"SES.TXT", Refusal::HardLink},
      {"HISTORY.BAK", Refusal::OwnFile}, {"NEW.KOB", Refusal::None}, {"PIPE.TXT", Refusal::None},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_refusal(folder.path(), c.name), c.refusal) << c.name;
  EXPECT_EQ(refusal_text(Refusal::HardLink, "950408A.KOB", kNothingWritten),
            "950408A.KOB is one of several names of one file; nothing was written.");
}

}  // namespace
}  // namespace koba::print
