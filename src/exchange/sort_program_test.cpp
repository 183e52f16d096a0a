#include "exchange/sort_program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "store/sqlite_store.h"
#include "support/test_folder.h"

namespace koba::exchange {
namespace {

using store::FileId;

struct SortTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;

  // The history's records as (last name → notes), read in physical order.
  std::vector<std::pair<std::string, std::string>> history_in_physical_order() {
    store::SqliteStore db(folder.path(), clock);
    store::CandidateRecord vic;
    db.bind(FileId::Victimg, vic);
    EXPECT_EQ(db.open(FileId::Victimg), store::Err::None);
    std::vector<std::pair<std::string, std::string>> rows;
    auto& f = db.file(FileId::Victimg);
    f.set_physical();
    while (f.next()) rows.emplace_back(vic.LastName.trimmed(), vic.Notes.trimmed());
    return rows;
  }

  void fill_history() {
    store::SqliteStore db(folder.path(), clock);
    store::CandidateRecord vic;
    db.bind(FileId::Victimg, vic);
    ASSERT_EQ(db.open(FileId::Victimg), store::Err::None);
    auto& f = db.file(FileId::Victimg);
    for (const char* name : {"WILSON", "adams", "MILLER", "Baker", "ZED", "Adams"}) {
      vic.LastName = name;
      vic.Notes = std::string("notes of ") + name;
      ASSERT_TRUE(f.add());
    }
    // A deleted record leaves a gap that packing closes.
    ASSERT_TRUE(f.get_recno(3));
    ASSERT_TRUE(f.erase());
  }
};

TEST_F(SortTest, HistoryComesBackInKeyOrderWithEveryRecordAndMemo) {
  fill_history();
  const auto before = history_in_physical_order();
  ASSERT_EQ(run_sort(folder.path(), *sort_group("HISTORY"), clock), 0);
  const auto after = history_in_physical_order();
  using Rows = std::multimap<std::string, std::string>;
  EXPECT_EQ(Rows(before.begin(), before.end()), Rows(after.begin(), after.end()));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"adams", "notes of adams"}, {"Adams", "notes of Adams"}, {"Baker", "notes of Baker"},
      {"WILSON", "notes of WILSON"}, {"ZED", "notes of ZED"}};
  EXPECT_EQ(after, expected);
  store::SqliteStore db(folder.path(), clock);
  EXPECT_EQ(db.check_fully(FileId::Victimg), store::Err::None);
  // Record numbers are 1..n in key order after packing.
  store::CandidateRecord vic;
  db.bind(FileId::Victimg, vic);
  ASSERT_EQ(db.open(FileId::Victimg), store::Err::None);
  ASSERT_TRUE(db.file(FileId::Victimg).get_recno(5));
  EXPECT_EQ(vic.LastName.trimmed(), "ZED");
}

TEST_F(SortTest, GroupsAndUsage) {
  EXPECT_EQ(sort_group("SORT")->size(), 9u);
  EXPECT_EQ(*sort_group("ACTIVE"), (std::vector<FileId>{FileId::Victims, FileId::AttVe}));
  EXPECT_EQ(*sort_group("HISTORY"), (std::vector<FileId>{FileId::Victimg}));
  EXPECT_FALSE(sort_group("history").has_value());
  const std::string bin = KOBASORT_BINARY;
  const auto run = [&](const std::string& args) {
    const int status = std::system(("cd '" + folder.path() + "' && '" + bin + "' " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("BOGUS"), 2);
  EXPECT_EQ(run(""), 2);
  fill_history();
  EXPECT_EQ(run("SORT"), 0);
  EXPECT_EQ(history_in_physical_order().front().first, "adams");
}

TEST_F(SortTest, DamagedKeysAreRebuiltBySorting) {
  fill_history();
  std::system(("sqlite3 '" + folder.file(FileId::Victimg) + "' 'DROP INDEX VIC_KEY2' 2>/dev/null").c_str());
  store::SqliteStore db(folder.path(), clock);
  EXPECT_EQ(db.check_fully(FileId::Victimg), store::Err::KeyFileMustBeRebuilt);
  ASSERT_EQ(run_sort(folder.path(), *sort_group("HISTORY"), clock), 0);
  EXPECT_EQ(db.check_fully(FileId::Victimg), store::Err::None);
  EXPECT_EQ(history_in_physical_order().size(), 5u);
}

}  // namespace
}  // namespace koba::exchange
