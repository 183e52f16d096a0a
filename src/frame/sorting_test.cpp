/*
 * Checks the sort program's text lines, the report built from them and the run that joins the two.
 * The line cases go through writer and reader alike, the report cases fill a SortReport by hand,
 * and the run cases put a status and output into the test station's runner, so no sort program is
 * started. One station serves the three runs in turn, so the runner's status and output are set
 * again before each.
 */
#include "frame/sorting.h"

#include <gtest/gtest.h>

#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::frame {
namespace {

TEST(SortLines, WrittenAndReadBack) {
  struct Case {
    SortLine line;
    const char* text;
  } cases[] = {
      {{SortEvent::Starting, "VICTIMG.DAT", 2, 9, ""}, "kobasort: VICTIMG.DAT: checking and packing, file 2 of 9"},
      {{SortEvent::Rebuilt, "VEINFO.DAT", 0, 0, ""}, "kobasort: VEINFO.DAT: keys rebuilt"},
      {{SortEvent::SetAside, "VEINFO.DAT", 12, 0, "VES_DUPLICATES"},
       "kobasort: VEINFO.DAT: records that repeat a unique key set aside in VES_DUPLICATES: 12"},
      {{SortEvent::Failed, "LOCATION.DAT", 0, 0, "DATA FILE IS DAMAGED"},
       "kobasort: LOCATION.DAT: could not be done: DATA FILE IS DAMAGED"},
      {{SortEvent::Done, "", 8, 9, ""}, "kobasort: 8 of 9 files checked and packed"},
  };
  for (const Case& c : cases) {
    // The same text serves as the writer's expected result and the reader's input, so a change of
    // wording on one side alone fails here.
    EXPECT_EQ(sort_line(c.line), c.text);
    SortLine back;
    // Stops at a line that is not read, since the fields compared below would then hold nothing
    // from it.
    ASSERT_TRUE(read_sort_line(c.text, back)) << c.text;
    EXPECT_EQ(back.event, c.line.event) << c.text;
    EXPECT_EQ(back.file, c.line.file) << c.text;
    EXPECT_EQ(back.count, c.line.count) << c.text;
    EXPECT_EQ(back.total, c.line.total) << c.text;
    EXPECT_EQ(back.text, c.line.text) << c.text;
  }
  SortLine l;
  // The right prefix is not enough: the first text names a file but fits no event, and the third
  // spells its number as a word.
  for (const char* other : {"kobasort: KOBA.CTL: ACCESS DENIED (FILE IS READ-ONLY)", "sh: kobasort: not found",
                            "kobasort: VICTIMG.DAT: checking and packing, file two of 9", ""}) {
    EXPECT_FALSE(read_sort_line(other, l)) << other;
  }
}

TEST(SortReports, WhatTheOperatorIsTold) {
  SortReport clean;
  // ok() compares the two counts, so both must be set: 9 == 9 with nothing rebuilt, set aside or
  // failed makes the report clean.
  clean.files = clean.packed = 9;
  EXPECT_EQ(clean.lines(), std::vector<std::string>{"Checked and packed 9 of 9 files."});
  EXPECT_TRUE(clean.lines(false).empty()) << "where only what is wrong is told, a clean sort says nothing";

  SortReport r;
  r.files = 9;
  // The count is told as given and not worked out from the failures: two files fail below, yet the
  // sentence says 8 of 9.
  r.packed = 8;
  r.rebuilt = {"VEINFO.DAT", "VICTIMG.DAT"};
  r.set_aside = {{"VEINFO.DAT", "VES_DUPLICATES", 1}, {"VICTIMG.DAT", "VIC_DUPLICATES", 1200}};
  r.failed = {{"LOCATION.DAT", "DATA FILE IS DAMAGED"}, {"SESSION.DAT", "RECORD STORE ERROR"}};
  EXPECT_FALSE(r.ok());
  // Although lines(false) is asked for, the count comes first because the run is not clean.
  // Rebuilt files share one sentence, while set-aside tables and failures get one each. 1 takes
  // the singular and 1200 is written 1,200; of the two failures, the damaged file has advice
  // added.
  EXPECT_EQ(r.lines(false), (std::vector<std::string>{
                                "Checked and packed 8 of 9 files.",
                                "Damaged keys were rebuilt: VEINFO.DAT, VICTIMG.DAT.",
                                "VEINFO.DAT: 1 record repeated a unique key; kept in table VES_DUPLICATES of VEINFO.DAT.",
                                "VICTIMG.DAT: 1,200 records repeated a unique key; kept in table VIC_DUPLICATES of "
                                "VICTIMG.DAT.",
                                "LOCATION.DAT could not be done (DATA FILE IS DAMAGED) and was left as it was. Restore "
                                "it from the last backup.",
                                "SESSION.DAT could not be done (RECORD STORE ERROR) and was left as it was.",
                            }));
  SortReport broken;
  broken.files = 1;
  broken.trouble = "/usr/bin/kobasort: No such file or directory";
  // Trouble with the run replaces the count: packed is 0 of 1 here, but no "0 of 1 files" sentence
  // appears.
  EXPECT_EQ(broken.lines(), std::vector<std::string>{
                                "The sort program could not be run: /usr/bin/kobasort: No such file or directory"});
}

// Keeps each drawn state as text, so that the order of the draws can be compared as well as the
// last one.
struct Recorder final : platform::ProgressView {
  std::vector<std::string> seen;
  void draw(const platform::ProgressState& s) override { seen.push_back(s.what + " " + platform::progress_count(s)); }
};

TEST(SortRuns, TheProgramsLinesMoveTheProgressAndMakeTheReport) {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s(folder.path(), clock);
  s.open_all();
  s.runner.status = 1;
  // The failure of VICTIMS.DAT comes after ATTVE.DAT has started, so a result must be filed under
  // the name in its line, not under the file started last.
  s.runner.output =
      "kobasort: VICTIMS.DAT: checking and packing, file 1 of 2\n"
      "kobasort: ATTVE.DAT: checking and packing, file 2 of 2\n"
      "kobasort: ATTVE.DAT: keys rebuilt\n"
      "kobasort: ATTVE.DAT: records that repeat a unique key set aside in ATT_DUPLICATES: 3\n"
      "kobasort: VICTIMS.DAT: could not be done: DISK FULL\n"
      "kobasort: 1 of 2 files checked and packed\n";
  Recorder view;
  platform::Progress progress(clock, &view);
  const SortReport r = run_sort_program(s.p, SortGroup::Working, progress);
  ASSERT_EQ(s.runner.calls.size(), 1u);
  EXPECT_EQ(s.runner.calls[0].arguments, (std::vector<std::string>{"--progress", "ACTIVE"}));
  // A starting line counts the files before it as gone through: "file 2 of 2" draws 1 of 2. The
  // last draw reaches 2 of 2 although one file failed, so progress counts files dealt with, not
  // files packed.
  EXPECT_EQ(view.seen, (std::vector<std::string>{
                           "Checking and packing the data files 0 of 2 files",
                           "Checking and packing VICTIMS.DAT 0 of 2 files",
                           "Checking and packing ATTVE.DAT 1 of 2 files",
                           "Checking and packing ATTVE.DAT 2 of 2 files",
                       }));
  EXPECT_EQ(r.packed, 1);
  EXPECT_EQ(r.rebuilt, std::vector<std::string>{"ATTVE.DAT"});
  ASSERT_EQ(r.set_aside.size(), 1u);
  EXPECT_EQ(r.set_aside[0].records, 3);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].file, "VICTIMS.DAT");
  EXPECT_EQ(r.lines(false).back(),
            "VICTIMS.DAT could not be done (DISK FULL) and was left as it was. Make room on the disk and sort again.");
  // Both files were open before the run and must be open again after it, the failed one included.
  for (store::FileId id : {store::FileId::Victims, store::FileId::AttVe}) EXPECT_TRUE(s.p.file(id).is_open());

  // A program that does not run as it should (here the shell could not find it) says so.
  s.runner.status = 127;
  s.runner.output = "kobasort: No such file or directory";
  const SortReport missing = run_sort_program(s.p, SortGroup::History, progress);
  // The program's own name is taken off the front of the message.
  EXPECT_EQ(missing.trouble, "No such file or directory");
  EXPECT_FALSE(missing.ok());
  // Exit status 0 is every file done, whatever the program said.
  s.runner.status = 0;
  s.runner.output = "";
  // With no closing line to give a count, packed must still come out equal to files, or clean()
  // would be false.
  EXPECT_TRUE(run_sort_program(s.p, SortGroup::All, progress).clean());
}

}  // namespace
}  // namespace koba::frame
