#include "exchange/sort_program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "store/open_store.h"
#include "support/file_text.h"
#include "support/test_data_set.h"
#include "support/test_folder.h"
#include "support/file_text.h"
#include "support/on_a_terminal.h"
#include "support/store_support.h"

namespace koba::exchange {
namespace {

using store::FileId;
using store::RecNo;
using store::free_pages;

// A station with the history open.
struct HistoryStation {
  std::unique_ptr<store::Store> store;
  store::Store& db;
  store::CandidateRecord VIC;
  HistoryStation(const std::string& folder, platform::Clock& clock) : store(store::open_store(folder, clock)), db(*store) {
    db.bind(FileId::Victimg, VIC);
    EXPECT_EQ(db.open(FileId::Victimg), store::Err::None);
  }
  store::RecordFile& vic() { return db.file(FileId::Victimg); }
  // Record number -> last name and notes, in physical order.
  std::map<RecNo, std::string> records() {
    std::map<RecNo, std::string> rows;
    vic().set_physical();
    while (vic().next()) rows[vic().recno()] = std::string(VIC.LastName.trimmed()) + "|" + std::string(VIC.Notes.trimmed());
    return rows;
  }
  // Record numbers in the order of the last-name key.
  std::vector<RecNo> by_name() {
    std::vector<RecNo> order;
    vic().clear(store::Fill::Lowest);
    vic().set(1);
    while (vic().next()) order.push_back(vic().recno());
    return order;
  }
};

struct SortTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'000'000'000'000};

  // Names out of key order, and enough deleted records to leave space that packing gives back.
  void fill_history() {
    HistoryStation s(folder.path(), clock);
    store::Transaction t(s.db);
    for (int round = 0; round < 20; ++round) {
      for (const char* name : {"WILSON", "adams", "MILLER", "Baker", "ZED", "Adams"}) {
        s.VIC.LastName = name;
        s.VIC.Notes = std::string("notes of ") + name + " " + std::to_string(round);
        ASSERT_TRUE(s.vic().add());
      }
    }
    for (RecNo r = 3; r <= 120; r += 2) {
      ASSERT_TRUE(s.vic().get_recno(r));
      ASSERT_TRUE(s.vic().erase());
    }
    ASSERT_EQ(t.commit(), store::Err::None);
  }
};

TEST_F(SortTest, PackingKeepsRecordNumbersWhileAnotherStationHoldsThem) {
  fill_history();
  const std::string path = folder.file(FileId::Victimg);
  ASSERT_GT(free_pages(path), 0);
  const auto size_before = std::filesystem::file_size(path);
  // Another station has the history open: it read a page of record numbers and holds one of
  // them in a form.
  HistoryStation other(folder.path(), clock);
  const auto records = other.records();
  const auto order = other.by_name();
  ASSERT_EQ(records.size(), 61u);
  other.vic().hold();
  ASSERT_TRUE(other.vic().get_recno(order[10]));
  const std::string held = std::string(other.VIC.LastName.trimmed());

  ASSERT_EQ(run_sort(folder.path(), *sort_group("HISTORY"), clock), 0);

  EXPECT_EQ(free_pages(path), 0);
  EXPECT_LT(std::filesystem::file_size(path), size_before);
  // The other station's record numbers still name the same records, in the same key order,
  // and its form saves.
  EXPECT_EQ(other.records(), records);
  EXPECT_EQ(other.by_name(), order);
  ASSERT_TRUE(other.vic().get_recno(order[10]));
  EXPECT_EQ(other.VIC.LastName.trimmed(), held);
  other.VIC.Notes = "changed after the sort";
  EXPECT_TRUE(other.vic().put()) << other.vic().error_text();
  EXPECT_EQ(other.db.check_fully(FileId::Victimg), store::Err::None);
}

TEST_F(SortTest, RecordsAreReadInFullBeforePackingOnlyWhenNeeded) {
  fill_history();
  const auto checked = [&](store::Check check) {
    const auto db = store::open_store(folder.path(), clock);
    const store::PackResult r = db->pack(FileId::Victimg, check);
    EXPECT_EQ(r.error, store::Err::None);
    return r.checked_fully;
  };
  EXPECT_FALSE(checked(store::Check::AsNeeded)) << "after a clean end the pack itself checks";
  EXPECT_TRUE(checked(store::Check::Full));
  ASSERT_EQ(store::in_child([&] {
              (void)store::open_store(folder.path(), clock).release();  // never closed
              return 0;
            }),
            0);
  EXPECT_TRUE(checked(store::Check::AsNeeded)) << "after an unclean end";
}

TEST_F(SortTest, ADamagedControlFileStopsTheRunBeforeAnyFile) {
  fill_history();
  const std::string bin = KOBASORT_BINARY;
  const std::string control = folder.path() + "/" + store::kControlFileName;
  // Its free-page count, which opening it does not read.
  {
    std::fstream f(control, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(39);
    f.put(7);
  }
  const std::string err = folder.path() + "/err.txt";
  const int status = std::system(("cd '" + folder.path() + "' && '" + bin + "' HISTORY >/dev/null 2>'" + err + "'").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("KOBA.CTL"), std::string::npos) << said;
  EXPECT_GT(free_pages(folder.file(FileId::Victimg)), 0) << "the history was not packed";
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
  EXPECT_EQ(run("--check"), 2);
  fill_history();
  EXPECT_EQ(run("SORT"), 0);
  EXPECT_EQ(free_pages(folder.file(FileId::Victimg)), 0);
  EXPECT_EQ(run("--check HISTORY"), 0);
  // A file that cannot be packed makes the run fail; the others are still done.
  std::filesystem::remove(folder.file(FileId::Location));
  EXPECT_EQ(run("SORT"), 1);
}

// What the program says, on each of its outputs, for a group where one file has records a
// unique key no longer allows and another is damaged.
TEST_F(SortTest, SaysWhatItDidAndShowsProgressOnlyWhereAsked) {
  {
    HistoryStation s(folder.path(), clock);
    store::ExaminerRecord VES;
    store::LocationRecord LOC;
    s.db.bind(FileId::VeInfo, VES);
    s.db.bind(FileId::Location, LOC);
    ASSERT_EQ(s.db.open(FileId::VeInfo), store::Err::None);
    ASSERT_EQ(s.db.open(FileId::Location), store::Err::None);
    for (const char* call : {"W1AW", "K1ABC"}) {
      VES.Call = call;
      ASSERT_TRUE(s.db.file(FileId::VeInfo).add());
    }
    for (const char* city : {"Troy", "Erie"}) {
      LOC.City = city;
      ASSERT_TRUE(s.db.file(FileId::Location).add());
    }
  }
  ASSERT_EQ(store::run_sql(folder.file(FileId::VeInfo), "DROP INDEX VES_KEY1; UPDATE VES SET Call = 'W1AW';"), "");
  store::damage_data_file(folder.file(FileId::Location));

  const std::string out = folder.path() + "/out.txt", err = folder.path() + "/err.txt";
  auto run = [&](const std::string& words) {
    const int status = std::system(("cd '" + folder.path() + "' && '" + KOBASORT_BINARY + "' " + words + " >'" + out +
                                    "' 2>'" + err + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("SORT"), 1);
  EXPECT_EQ(file_bytes(out),
            "kobasort: VEINFO.DAT: keys rebuilt\n"
            "kobasort: VEINFO.DAT: records that repeat a unique key set aside in VES_DUPLICATES: 1\n"
            "kobasort: 8 of 9 files checked and packed\n");
  EXPECT_EQ(file_bytes(err), "kobasort: LOCATION.DAT: could not be done: DATA FILE IS DAMAGED\n")
      << "no progress where standard error is not a terminal";

  // Asked for, the progress is a line as each file is begun.
  EXPECT_EQ(run("--progress ACTIVE"), 0);
  EXPECT_EQ(file_bytes(out), "kobasort: 2 of 2 files checked and packed\n");
  EXPECT_EQ(file_bytes(err),
            "kobasort: VICTIMS.DAT: checking and packing, file 1 of 2\n"
            "kobasort: ATTVE.DAT: checking and packing, file 2 of 2\n");
  EXPECT_EQ(run("ACTIVE --progress"), 2) << "the option goes first";

  // On a terminal, one line written over itself names the file at hand; the results stand
  // on lines of their own.
  const koba::testing::OnATerminal shown = koba::testing::run_on_a_terminal(KOBASORT_BINARY, {"HISTORY"}, folder.path());
  EXPECT_EQ(shown.code, 0);
  EXPECT_NE(shown.shown.find("\rkobasort: Checking and packing VICTIMG.DAT  0 of 1 files [....................]"),
            std::string::npos)
      << shown.shown;
  EXPECT_NE(shown.shown.find("\rkobasort: 1 of 1 files checked and packed\r\n"), std::string::npos) << shown.shown;
}

// A login that may use a database's tables but does not own them cannot pack them: the sort
// program says so for each, with the owner, and fails, rather than passing over them in silence.
TEST(SortOnADatabase, TablesThisLoginMayNotPackAreNamedWithWhy) {
  store::TestDataSet data(store::Backend::Postgres);
  if (data.unavailable()) GTEST_SKIP() << store::testing::PgServer::shared().why();
  ASSERT_EQ(data.run_sql(FileId::Victimg, store::testing::kClerkSql), "");
  std::ofstream(data.folder() + "/" + store::kSettingsFileName) << "database=" << data.database() << " user=clerk\n";
  const std::string errors = data.folder() + "/errors.txt";
  const int status = std::system(
      ("cd '" + data.folder() + "' && '" + std::string(KOBASORT_BINARY) + "' HISTORY >/dev/null 2>'" + errors + "'").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(file_bytes(errors),
            "kobasort: VICTIMG.DAT: could not be done: only the owner of the table victimg (koba) may pack it, and this station "
            "connects as clerk\n");
}

}  // namespace
}  // namespace koba::exchange
