// The candidate files gained the FRN and the e-mail address after their first layout: a data set
// an older program made is brought up to date in place when it is opened (or packed), on both
// backends, keeping every record; never while another station runs; and a crash in the middle of
// it leaves the file as it was or as it is meant to be, every record intact.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fault_vfs.h"
#include "support/test_data_set.h"

namespace koba::store {
namespace {

constexpr int kRecords = 3;

struct UpgradeTest : BothBackends {
  CandidateRecord HAM, VIC;
  void SetUp() override {
    if (data.unavailable()) GTEST_SKIP() << testing::PgServer::shared().why();
  }
  std::unique_ptr<Store> connect() {
    auto db = data.connect(clock);
    db->bind(FileId::Victims, HAM);
    db->bind(FileId::Victimg, VIC);
    return db;
  }
  std::string column(const char* name) const {
    if (data.backend() == Backend::Sqlite) return std::string("\"") + name + "\"";
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }
  // Both candidate files with their records, then taken back to the first layout as an older
  // program made them.
  void make_older_files() {
    {
      auto db = connect();
      for (const FileId id : {FileId::Victims, FileId::Victimg}) {
        ASSERT_EQ(db->open(id), Err::None);
        CandidateRecord& c = id == FileId::Victims ? HAM : VIC;
        for (int i = 0; i < kRecords; ++i) {
          c = CandidateRecord{};
          c.LastName = "MU\xC3\x91OZ" + std::to_string(i);
          c.Call = "W1AW";
          c.Notes = "notes " + std::to_string(i);
          ASSERT_TRUE(db->file(id).add());
        }
      }
    }
    for (const FileId id : {FileId::Victims, FileId::Victimg}) {
      const std::string t = data.table(id);
      ASSERT_EQ(data.run_sql(id, "ALTER TABLE " + t + " DROP COLUMN " + column("FRN") + "; ALTER TABLE " + t +
                                     " DROP COLUMN " + column("Email")),
                "");
    }
  }
  // Whether the file's table has the new columns.
  bool has_new_columns(FileId id) {
    const std::string sql =
        data.backend() == Backend::Sqlite
            ? fmt::format("SELECT count(*) FROM pragma_table_info('{}') WHERE name IN ('FRN', 'Email')", layout_of(id).prefix)
            : fmt::format("SELECT count(*) FROM information_schema.columns WHERE table_name = '{}' AND "
                          "column_name IN ('frn', 'email')",
                          column(layout_of(id).file));
    const std::string n = data.query(id, sql);
    EXPECT_TRUE(n == "0" || n == "2") << n;
    return n == "2";
  }
  void expect_records_kept(Store& db, FileId id) {
    CandidateRecord& c = id == FileId::Victims ? HAM : VIC;
    RecordFile& f = db.file(id);
    for (int i = 0; i < kRecords; ++i) {
      ASSERT_TRUE(f.get_recno(i + 1)) << layout_of(id).file;
      EXPECT_EQ(c.LastName.trimmed(), "MU\xC3\x91OZ" + std::to_string(i));
      EXPECT_EQ(c.Notes.trimmed(), "notes " + std::to_string(i));
      EXPECT_TRUE(c.FRN.blank());
      EXPECT_TRUE(c.Email.blank());
    }
  }
};

TEST_P(UpgradeTest, OpeningAFileOfTheFirstLayoutAddsTheNewFieldsAndKeepsEveryRecord) {
  make_older_files();
  ASSERT_FALSE(has_new_columns(FileId::Victims));
  auto db = connect();
  for (const FileId id : {FileId::Victims, FileId::Victimg}) {
    ASSERT_EQ(db->open(id), Err::None) << layout_of(id).file;
    EXPECT_TRUE(has_new_columns(id));
    expect_records_kept(*db, id);
  }
  // The new fields are stored like any other, and the whole-record copy keeps them.
  ASSERT_TRUE(db->file(FileId::Victims).get_recno(2));
  HAM.FRN = "0012345678";
  HAM.Email = "munoz@example.org";
  ASSERT_TRUE(db->file(FileId::Victims).put());
  VIC = HAM;
  ASSERT_TRUE(db->file(FileId::Victimg).add());
  db.reset();
  auto again = connect();
  ASSERT_EQ(again->open(FileId::Victimg), Err::None);
  ASSERT_TRUE(again->file(FileId::Victimg).get_recno(kRecords + 1));
  EXPECT_EQ(VIC.FRN.trimmed(), "0012345678");
  EXPECT_EQ(VIC.Email.trimmed(), "munoz@example.org");
  EXPECT_EQ(VIC.Notes.trimmed(), "notes 1");
}

TEST_P(UpgradeTest, NoUpgradeWhileAnotherStationRuns) {
  make_older_files();
  {
    auto other = connect();  // an older program's station, running
    auto db = connect();
    EXPECT_EQ(db->open(FileId::Victims), Err::UpgradeWaits);
    EXPECT_FALSE(has_new_columns(FileId::Victims)) << "the file is left as it was";
    EXPECT_EQ(db->pack(FileId::Victims).error, Err::UpgradeWaits);
    EXPECT_FALSE(has_new_columns(FileId::Victims));
  }
  data.wait_for_connections(0);
  auto db = connect();
  EXPECT_EQ(db->open(FileId::Victims), Err::None) << "once the other station has gone";
}

TEST_P(UpgradeTest, PackingBringsAFileUpToDate) {
  make_older_files();
  auto db = connect();
  EXPECT_EQ(db->pack(FileId::Victimg).error, Err::None);
  EXPECT_TRUE(has_new_columns(FileId::Victimg));
  ASSERT_EQ(db->open(FileId::Victimg), Err::None);
  expect_records_kept(*db, FileId::Victimg);
}

TEST_P(UpgradeTest, AnotherTableIsStillNotACandidateFile) {
  make_older_files();
  ASSERT_EQ(data.run_sql(FileId::Victims, "ALTER TABLE " + data.table(FileId::Victims) + " DROP COLUMN " +
                                              column("VecInitials")),
            "");
  auto db = connect();
  EXPECT_EQ(db->open(FileId::Victims), Err::WrongLayout);
  EXPECT_FALSE(has_new_columns(FileId::Victims));
}

INSTANTIATE_TEST_SUITE_P(Backends, UpgradeTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backend_name);

// A crash at any write of the upgrade: a fresh station finds the file of either layout, whole,
// with every record.
TEST(UpgradeCrash, AnUpgradeCutShortLeavesTheFileAsItWasOrUpgraded) {
  TestDataSet prepared(Backend::Sqlite);
  platform::FakeClock clock{1'000'000'000'000};
  {
    CandidateRecord c;
    auto db = prepared.connect(clock);
    db->bind(FileId::Victims, c);
    ASSERT_EQ(db->open(FileId::Victims), Err::None);
    for (int i = 0; i < 50; ++i) {
      c.LastName = "CANDIDATE" + std::to_string(i);
      ASSERT_TRUE(db->file(FileId::Victims).add());
    }
  }
  const std::string file = prepared.folder() + "/VICTIMS.DAT";
  ASSERT_EQ(run_sql(file, "ALTER TABLE HAM DROP COLUMN FRN; ALTER TABLE HAM DROP COLUMN Email"), "");
  TestFolder work(false);
  const std::string copy = work.path() + "/VICTIMS.DAT";
  int before = 0, after = 0;
  bool completed = false;
  for (long k = 1; k < 200 && !completed; ++k) {
    std::filesystem::remove_all(work.path());
    std::filesystem::create_directories(work.path());
    std::filesystem::copy_file(file, copy);
    const pid_t child = fork();
    if (child == 0) {
      testing::FaultVfs vfs;
      CandidateRecord c;
      auto db = open_store(work.path(), clock, StoreOptions{vfs.name()});
      db->bind(FileId::Victims, c);
      vfs.arm(k, testing::Fault::Crash);
      const Err e = db->open(FileId::Victims);
      _exit(e == Err::None && vfs.armed() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 2;
    // A plain connection rolls back what a crash left in the journal.
    ASSERT_EQ(run_sql(copy, "SELECT count(*) FROM HAM"), "") << "K = " << k;
    EXPECT_EQ(query_text(copy, "PRAGMA integrity_check"), "ok") << "K = " << k;
    EXPECT_EQ(query_text(copy, "SELECT count(*) FROM HAM"), "50") << "K = " << k;
    const bool upgraded = query_text(copy, "SELECT count(*) FROM pragma_table_info('HAM') WHERE name = 'Email'") == "1";
    (upgraded ? after : before)++;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

}  // namespace
}  // namespace koba::store
