// Opening the data folder and its files: what is checked when, files that cannot be written,
// a bad control file, packing, and a duplicate test that could not be made.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "store/open_store.h"
#include "store/sqlite_store.h"
#include "support/test_folder.h"
#include "support/store_support.h"

namespace koba::store {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that two results can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole content, so no tail of a longer earlier file is left behind the new bytes.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test gets a folder of its own and a clock that starts at a fixed time. The two records are
// the buffers that every connection made by connect() is bound to, so a value set in them is what
// the next add or lookup uses.
struct OpeningTest : ::testing::Test {
  TestFolder folder;
  platform::FakeClock clock{1'000'000'000'000};
  LocationRecord LOC;
  ExaminerRecord VES;
  std::string control() const { return folder.path() + "/" + kControlFileName; }
  // Does not check error() itself, because some tests connect expecting a failure and look at it
  // afterwards.
  std::unique_ptr<Store> connect(StoreOptions options = {}) {
    auto db = open_store(folder.path(), clock, std::move(options));
    db->bind(FileId::Location, LOC);
    db->bind(FileId::VeInfo, VES);
    return db;
  }
  // Adds three places in this order, so Dover is record 1, Albany 2 and Erie 3. The store is
  // destroyed on return, which makes this a run that ended cleanly.
  void add_places() {
    auto db = connect();
    ASSERT_EQ(db->open(FileId::Location), Err::None);
    for (const char* city : {"Dover", "Albany", "Erie"}) {
      LOC.City = city;
      LOC.State = "NY";
      ASSERT_TRUE(db->file(FileId::Location).add());
    }
  }
};

TEST_F(OpeningTest, AFolderOfEarlierVersionsHasItsLatin1TextMadeUtf8OnceWhenOpened) {
  // VEINFO.DAT as versions before this one wrote it: text as Latin-1, a byte a character, and
  // user_version 0. MÜLLER is 4D DC 4C 4C 45 52, José 4A 6F 73 E9, Straße 53 74 72 61 DF 65.
  const std::string file = folder.file(FileId::VeInfo);
  ASSERT_EQ(run_sql(file,
                    "PRAGMA user_version = 0;"
                    "INSERT INTO VES (Call, LastName, FirstName, Address, Notes) VALUES ('K1AAA',"
                    " CAST(X'4DDC4C4C4552' AS TEXT), CAST(X'4A6F73E9' AS TEXT), CAST(X'53747261DF652035' AS TEXT),"
                    " CAST(X'4D75F16F7A' AS TEXT));"
                    "INSERT INTO VES (Call, LastName) VALUES ('K2BBB', 'Łukasz'), ('K3CCC', 'SMITH');"),
            "");
  {
    auto db = connect();
    ASSERT_EQ(db->open(FileId::VeInfo), Err::None);
    VES.LastName = "MÜLLER";
    ASSERT_TRUE(db->file(FileId::VeInfo).get(2)) << "the name key holds the name in UTF-8";
    EXPECT_EQ(VES.FirstName.trimmed(), "José");
    EXPECT_EQ(VES.Notes.trimmed(), "Muñoz");
  }
  EXPECT_EQ(query_text(file, "SELECT hex(LastName) || ' ' || hex(FirstName) || ' ' || Address FROM VES WHERE Call = 'K1AAA'"),
            "4DC39C4C4C4552 4A6F73C3A9 Stra\xC3\x9F" "e 5");
  EXPECT_EQ(query_text(file, "SELECT group_concat(LastName, ',') FROM VES WHERE Call <> 'K1AAA'"), "Łukasz,SMITH")
      << "text that was UTF-8 already stays as it was";
  EXPECT_EQ(query_text(file, "PRAGMA user_version"), "1");
  // Once: a file marked UTF-8 is not read through again (a Latin-1 byte written behind the
  // program's back stays in the file; the program still reads it as its character).
  ASSERT_EQ(run_sql(file, "UPDATE VES SET FirstName = CAST(X'4A6F73E9' AS TEXT) WHERE Call = 'K1AAA'"), "");
  auto db = connect();
  ASSERT_EQ(db->open(FileId::VeInfo), Err::None);
  EXPECT_EQ(query_text(file, "SELECT hex(FirstName) FROM VES WHERE Call = 'K1AAA'"), "4A6F73E9");
  VES.Call = "K1AAA";
  ASSERT_TRUE(db->file(FileId::VeInfo).get(1));
  EXPECT_EQ(VES.FirstName.trimmed(), "José");
}

TEST_F(OpeningTest, APackMakesLatin1TextUtf8AsAnOpeningDoes) {
  const std::string file = folder.file(FileId::VeInfo);
  ASSERT_EQ(run_sql(file, "PRAGMA user_version = 0;"
                          "INSERT INTO VES (Call, LastName) VALUES ('K1AAA', CAST(X'4D75F16F7A' AS TEXT));"),
            "");
  auto db = connect();
  ASSERT_EQ(db->pack(FileId::VeInfo).error, Err::None);
  EXPECT_EQ(query_text(file, "SELECT LastName FROM VES"), "Muñoz");
  EXPECT_EQ(query_text(file, "PRAGMA user_version"), "1");
}

TEST_F(OpeningTest, AStoredTextFitsItsFieldByItsCharactersNotItsBytes) {
  // The last name holds 20 characters: twenty Ñ (40 bytes) fit, twenty-one do not.
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "Ñ";
  const std::string file = folder.file(FileId::VeInfo);
  const std::string insert = "INSERT INTO VES (Call, LastName) VALUES ('K1AAA', '" + twenty + "'), ('K2BBB', '" + twenty + "Ñ')";
  ASSERT_EQ(run_sql(file, insert.c_str()), "");
  auto db = connect();
  ASSERT_EQ(db->open(FileId::VeInfo), Err::None);
  VES.Call = "K1AAA";
  ASSERT_TRUE(db->file(FileId::VeInfo).get(1));
  EXPECT_EQ(VES.LastName.trimmed(), twenty);
  EXPECT_TRUE(db->file(FileId::VeInfo).misfits().empty());
  VES.Call = "K2BBB";
  ASSERT_TRUE(db->file(FileId::VeInfo).get(1));
  EXPECT_EQ(VES.LastName.trimmed(), twenty);
  ASSERT_EQ(db->file(FileId::VeInfo).misfits().size(), 1u);
  EXPECT_EQ(db->file(FileId::VeInfo).misfits()[0].field, "LastName");
}

TEST_F(OpeningTest, KeysAreCheckedInFullOnlyAfterAnUncleanEnd) {
  add_places();
  // The city key's entries are built over another column while its definition reads right: only
  // a full check of the entries finds it.
  ASSERT_EQ(run_sql(folder.file(FileId::Location),
                    "DROP INDEX LOC_KEY2; CREATE INDEX \"LOC_KEY2\" ON \"LOC\" (\"State\");"
                    "PRAGMA writable_schema=ON;"
                    "UPDATE sqlite_master SET sql = replace(sql, '(\"State\")', '(\"City\")') WHERE name = 'LOC_KEY2';"),
            "");
  {
    auto db = connect();
    EXPECT_FALSE(db->previous_run_unclean());
    EXPECT_EQ(db->open(FileId::Location), Err::None) << "after a clean end the layout alone is checked";
  }
  const struct {
    const char* why;
    std::function<void()> end_last_run;
  } cases[] = {
      {"a station ended without closing",
       [&] {
         ASSERT_EQ(in_child([&] {
                     new SqliteStore(folder.path(), clock);  // never closed
                     return 0;
                   }),
                   0);
       }},
      {"the control file was made afresh", [&] { fs::remove(control()); }},
  };
  for (const auto& c : cases) {
    c.end_last_run();
    auto db = connect();
    EXPECT_TRUE(db->previous_run_unclean()) << c.why;
    EXPECT_EQ(db->open(FileId::Location), Err::KeyFileMustBeRebuilt) << c.why;
  }
  // The sort program's pack asked for a full check finds it too and rebuilds the key, keeping
  // the records.
  auto db = connect();
  EXPECT_EQ(db->check_fully(FileId::Location), Err::KeyFileMustBeRebuilt);
  const PackResult r = db->pack(FileId::Location, Check::Full);
  EXPECT_EQ(r.error, Err::None);
  EXPECT_TRUE(r.checked_fully);
  EXPECT_TRUE(r.keys_rebuilt);
  EXPECT_EQ(db->check_fully(FileId::Location), Err::None);
  ASSERT_EQ(db->open(FileId::Location), Err::None);
  LOC.City = "Erie";
  ASSERT_TRUE(db->file(FileId::Location).get(2));
  EXPECT_EQ(db->file(FileId::Location).recno(), 3);
}

TEST_F(OpeningTest, PackSetsAsideDuplicatesAndLeavesADamagedFileAlone) {
  {
    auto db = connect();
    ASSERT_EQ(db->open(FileId::VeInfo), Err::None);
    for (const char* call : {"W1AW", "K1ABC"}) {
      VES.Call = call;
      ASSERT_TRUE(db->file(FileId::VeInfo).add());
    }
  }
  ASSERT_EQ(run_sql(folder.file(FileId::VeInfo), "DROP INDEX VES_KEY1; UPDATE VES SET Call = 'W1AW';"), "");
  auto db = connect();
  const PackResult r = db->pack(FileId::VeInfo);
  EXPECT_EQ(r.error, Err::None);
  EXPECT_TRUE(r.keys_rebuilt);
  EXPECT_EQ(r.duplicates_set_aside, 1);
  EXPECT_EQ(query_text(folder.file(FileId::VeInfo), "SELECT count(*) FROM VES_DUPLICATES"), "1");

  // A file whose pages are damaged (here the page of its records) makes the pack fail; it is
  // then checked in full, reported, and never rewritten.
  add_places();
  const long root = std::stol(query_text(folder.file(FileId::Location), "SELECT rootpage FROM sqlite_master WHERE name = 'LOC'"));
  std::string bytes = slurp(folder.file(FileId::Location));
  bytes[static_cast<std::size_t>(root - 1) * 4096] = 0;  // no kind of page
  spit(folder.file(FileId::Location), bytes);
  const PackResult damaged = db->pack(FileId::Location);
  EXPECT_EQ(damaged.error, Err::Damaged);
  EXPECT_TRUE(damaged.checked_fully);
  EXPECT_EQ(slurp(folder.file(FileId::Location)), bytes);
}

// Packing only where space is free: a file without any is read through and left as it is, but
// found damaged all the same; one with free space is packed.
TEST_F(OpeningTest, PackingWhenSpaceFreeRewritesOnlyAFileWithSpaceToGiveBack) {
  struct Case {
    const char* what;
    int deleted;   // places deleted after the three are added: their space is free
    bool damage;
    Err error;
    bool rewritten;
  };
  const Case cases[] = {
      {"no space free", 0, false, Err::None, false},
      {"space free", 400, false, Err::None, true},
      {"no space free, damaged", 0, true, Err::Damaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder f;
    auto connect_to = [&] {
      auto db = open_store(f.path(), clock);
      db->bind(FileId::Location, LOC);
      return db;
    };
    {
      auto db = connect_to();
      ASSERT_EQ(db->open(FileId::Location), Err::None);
      for (int i = 0; i < 3 + c.deleted; ++i) {
        LOC.City = "Place " + std::to_string(i);
        ASSERT_TRUE(db->file(FileId::Location).add());
      }
      for (int i = 0; i < c.deleted; ++i) {
        ASSERT_TRUE(db->file(FileId::Location).get_recno(4 + i));
        ASSERT_TRUE(db->file(FileId::Location).erase());
      }
    }
    const std::string path = f.file(FileId::Location);
    ASSERT_EQ(free_pages(path) > 0, c.deleted > 0);
    if (c.damage) damage_data_file(path);
    const std::string before = slurp(path);
    auto db = connect_to();
    const PackResult r = db->pack(FileId::Location, Check::AsNeeded, Packing::WhenSpaceFree);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.rewritten, c.rewritten);
    EXPECT_EQ(slurp(path) == before, !c.rewritten);
    if (c.error != Err::None) continue;
    EXPECT_EQ(free_pages(path), 0);
    ASSERT_EQ(db->open(FileId::Location), Err::None);
    EXPECT_EQ(db->file(FileId::Location).count(), 3);
  }
}

// Opens the folder in a child process as a user who may not write what `make_unwritable`
// leaves; returns the connection's error and the place file's open error as two codes.
std::pair<int, int> open_as_other_user(const std::string& folder, platform::Clock& clock) {
  // The pipe carries the two error codes back, since the child's exit code is already used to tell
  // whether the attempt itself worked.
  int pipefd[2];
  if (pipe(pipefd) != 0) return {-1, -1};
  // Exit code 0 means both codes were written, 1 that the write fell short, and 77 that root could
  // not change user. The group is changed before the user, because an ordinary user may no longer
  // change it.
  const int code = in_child([&] {
    // As root permissions do not stop writes: become an ordinary user first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
    int codes[2] = {-1, -1};
    {
      // The store lives in a block of its own, so it is closed before the child reports and exits.
      SqliteStore db(folder, clock);
      LocationRecord loc;
      db.bind(FileId::Location, loc);
      codes[0] = static_cast<int>(db.error());
      codes[1] = static_cast<int>(db.open(FileId::Location));
    }
    return write(pipefd[1], codes, sizeof codes) == sizeof codes ? 0 : 1;
  });
  int codes[2] = {-1, -1};
  // Reads only after exit code 0. This process still holds the pipe's write end open, so reading a
  // pipe the child never wrote to would wait for ever.
  if (code == 0 && read(pipefd[0], codes, sizeof codes) != sizeof codes) codes[0] = codes[1] = -1;
  close(pipefd[0]);
  close(pipefd[1]);
  // Passes the 77 on in both places, which lets the test skip instead of reporting a wrong error.
  if (code == 77) return {77, 77};
  return {codes[0], codes[1]};
}

TEST_F(OpeningTest, AFileThatCannotBeWrittenIsRefusedAtOpen) {
  add_places();
  // Everything writable by anyone but what each case takes away.
  const auto writable = fs::perms::all;
  // The two expected errors differ by what is closed off: an unwritable data file leaves the
  // connection good and fails at open(), while an unwritable folder fails the connection and
  // open() repeats that error.
  const struct {
    const char* what;
    std::function<void()> make_unwritable;
    Err connection, open;
  } cases[] = {
      {"a read-only data file", [&] { fs::permissions(folder.file(FileId::Location), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); },
       Err::None, Err::AccessDenied},
      {"a data file of another owner (as root: root's, mode 644)",
       [&] {
         // Run as root, the child is another user and may only read. Run as an ordinary user, the
         // child still owns the file and may write it, which is why the expected open error
         // depends on geteuid().
         fs::permissions(folder.file(FileId::Location), fs::perms::owner_read | fs::perms::owner_write |
                                                            fs::perms::group_read | fs::perms::others_read);
       },
       Err::None, geteuid() == 0 ? Err::AccessDenied : Err::None},
      {"a read-only folder", [&] { fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec); },
       Err::AccessDenied, Err::AccessDenied},
  };
  for (const auto& c : cases) {
    // Gives back all permissions first, so that what one case took away does not count in the
    // next.
    fs::permissions(folder.path(), writable);
    for (const auto& e : fs::directory_iterator(folder.path())) fs::permissions(e.path(), writable);
    c.make_unwritable();
    // Taken before the attempt, to show afterwards that neither a refused nor a successful open
    // changed the data file.
    const std::string before = slurp(folder.file(FileId::Location));
    const auto [connection, open] = open_as_other_user(folder.path(), clock);
    if (connection == 77) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(connection, static_cast<int>(c.connection)) << c.what;
    EXPECT_EQ(open, static_cast<int>(c.open)) << c.what;
    EXPECT_EQ(slurp(folder.file(FileId::Location)), before) << c.what;
  }
  // The last case leaves the folder read-only, and an ordinary user cannot delete entries from
  // such a folder.
  fs::permissions(folder.path(), writable);
  EXPECT_EQ(error_text(Err::AccessDenied), "ACCESS DENIED (FILE IS READ-ONLY)");
}

TEST_F(OpeningTest, ADamagedOrForeignControlFileIsReportedAndMadeAfresh) {
  add_places();
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"text", [&] { spit(control(), "not a database at all\n"); }},
      {"a data file", [&] { fs::copy_file(folder.file(FileId::Location), control(), fs::copy_options::overwrite_existing); }},
      {"another program's database",
       [&] {
         fs::remove(control());
         ASSERT_EQ(run_sql(control(), "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me');"), "");
       }},
  };
  std::vector<std::string> set_aside;
  for (const auto& c : cases) {
    c.spoil();
    const std::string bad = slurp(control());
    auto db = connect();
    EXPECT_EQ(db->error(), Err::NotAControlFile) << c.what;
    EXPECT_EQ(error_text(db->error()), "NOT A CONTROL FILE");
    EXPECT_EQ(db->open(FileId::Location), Err::NotAControlFile) << c.what << ": not the data file's fault";
    // A journal left beside it goes with it.
    spit(control() + "-journal", "journal of " + std::string(c.what));
    EXPECT_EQ(db->remake_control(), Err::None) << c.what;
    EXPECT_EQ(db->error(), Err::None);
    EXPECT_TRUE(db->previous_run_unclean());
    EXPECT_EQ(db->open(FileId::Location), Err::None) << c.what;
    EXPECT_EQ(db->file(FileId::Location).count(), 3);
    // Set aside under a name of its own each time, never deleted.
    set_aside.push_back(std::string(kControlFileName) + (set_aside.empty() ? ".BAD" : ".BAD" + std::to_string(set_aside.size() + 1)));
    EXPECT_EQ(slurp(folder.path() + "/" + set_aside.back()), bad) << c.what;
    EXPECT_EQ(slurp(folder.path() + "/" + set_aside.back() + "-journal"), "journal of " + std::string(c.what));
    // The new file's own journal is its own, never the one set aside.
    const std::string journal = control() + "-journal";
    EXPECT_EQ((fs::exists(journal) ? slurp(journal) : "").find("journal of"), std::string::npos) << c.what;
  }
  // A control file of the earlier layout, without heartbeats, is ours too: brought up to date.
  fs::remove(control());
  ASSERT_EQ(run_sql(control(),
                    "CREATE TABLE control (name TEXT PRIMARY KEY, value ANY) STRICT;"
                    "INSERT INTO control VALUES ('schema', 1);"
                    "CREATE TABLE stations (id INTEGER PRIMARY KEY AUTOINCREMENT, host TEXT NOT NULL,"
                    " pid INTEGER NOT NULL, started INTEGER NOT NULL) STRICT;"
                    "CREATE TABLE holds (file TEXT NOT NULL, recno INTEGER NOT NULL, station INTEGER NOT NULL,"
                    " taken INTEGER NOT NULL, PRIMARY KEY (file, recno)) STRICT;"),
            "");
  {
    auto old = connect();
    EXPECT_EQ(old->error(), Err::None);
    EXPECT_EQ(query_text(control(), "SELECT value FROM control WHERE name = 'schema'"), "2");
    EXPECT_EQ(query_text(control(), "SELECT heartbeat FROM stations"), std::to_string(clock.now_ms()));
  }
  // A good control file is never set aside.
  auto db = connect();
  EXPECT_EQ(db->remake_control(), Err::StoreError);
  EXPECT_EQ(db->error(), Err::None);
  EXPECT_FALSE(fs::exists(folder.path() + "/KOBA.CTL.BAD4"));
}

TEST_F(OpeningTest, ADuplicateTestThatCannotBeMadeIsNoAnswer) {
  {
    auto db = connect();
    ASSERT_EQ(db->open(FileId::VeInfo), Err::None);
    VES.Call = "W1AW";
    ASSERT_TRUE(db->file(FileId::VeInfo).add());
  }
  // The 50 is busy_timeout_ms: the locked reads below give up after a short wait instead of the
  // much longer default.
  auto db = connect(StoreOptions{"", 50});
  ASSERT_EQ(db->open(FileId::VeInfo), Err::None);
  RecordFile& ves = db->file(FileId::VeInfo);
  // Another program keeps the file locked against readers.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(folder.file(FileId::VeInfo).c_str(), &other), SQLITE_OK);
  // The lock is taken only after db has opened the file, since opening has to read it too.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  VES.Call = "W1AW";
  // The call is in the file, so answering No here would let a duplicate through; Failed keeps
  // "could not look" apart from both answers.
  EXPECT_EQ(ves.duplicate(1, 0), Duplicate::Failed);
  EXPECT_EQ(ves.error(), Err::Busy);
  EXPECT_EQ(ves.duplicate_any(0), Duplicate::Failed);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same store answers again once the lock is gone, without being reopened, and the earlier
  // Busy is cleared.
  EXPECT_EQ(ves.duplicate(1, 0), Duplicate::Yes);
  EXPECT_EQ(ves.error(), Err::None);
  VES.Call = "K1ABC";
  // A call that is not in the file gives a real No, so Failed above came from the lock alone.
  EXPECT_EQ(ves.duplicate_any(0), Duplicate::No);
}

}  // namespace
}  // namespace koba::store
