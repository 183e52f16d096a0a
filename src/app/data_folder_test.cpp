/*
 * Exercises the making of a data set, in a folder or in a PostgreSQL database, and its copying
 * between the two, then reads the result back through a store. The tests work in temporary folders
 * of their own. The command test runs the koba program as a child process instead of calling a
 * function, since it looks at that process's argument list. The database tests share one server
 * through a fixture but start from a fresh database each. Where a call is refused, they look at
 * its message and often also at what is left on disk or in the database.
 */
#include "app/data_folder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "store/open_store.h"
#include "support/file_text.h"
#include "support/pg_server.h"
#include "support/store_support.h"
#include "support/test_folder.h"

namespace koba::app {
namespace {

using store::FileId;
namespace fs = std::filesystem;

TEST(DataFolder, NewFolderHoldsTheSuppliedRecords) {
  store::TestFolder folder(false);
  const InitResult r = create_data_folder(folder.path(), supplied_folder());
  ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
  platform::FakeClock clock;
  const auto store = store::open_store(folder.path(), clock);
  store::Store& db = *store;
  store::DefaultsRecord def;
  store::ElemStatRecord ele;
  store::VecRecord vec;
  // bind ties a record variable to a file: next, get and get_recno fill it, and get takes its
  // search value from it. The records are therefore bound before the reads below.
  db.bind(FileId::Defaults, def);
  db.bind(FileId::ElemStat, ele);
  db.bind(FileId::VecList, vec);
  for (int i = 0; i < store::kFileCount; ++i) {
    EXPECT_EQ(db.open(static_cast<FileId>(i)), store::Err::None) << store::layout_of(static_cast<FileId>(i)).file;
  }
  std::string words;
  auto& e = db.file(FileId::ElemStat);
  // Key 1 puts the statuses in alphabetical order, whatever order they were loaded in, so the
  // joined string below can be compared whole.
  e.set(1);
  while (e.next()) words += std::string(ele.Status.view()) + "|";
  // view keeps the blanks that pad Status to its 8 characters, so "Fail" comes out with four of
  // them before the bar; trimmed, used further down, drops them.
  EXPECT_EQ(words, "Credit  |Exempt  |Fail    |Grading |Pass    |Taking  |Wants   |");
  EXPECT_EQ(db.file(FileId::VecList).count(), 14);
  // The search value goes into the bound record first; get(1) then looks it up by key 1 and fills
  // in the rest, Flag among it.
  vec.Name = "W5YI VEC";
  ASSERT_TRUE(db.file(FileId::VecList).get(1));
  EXPECT_EQ(vec.Flag.trimmed(), "W");
  ASSERT_EQ(db.file(FileId::Defaults).count(), 1);
  ASSERT_TRUE(db.file(FileId::Defaults).get_recno(1));
  EXPECT_EQ(def.Active, 1);
  EXPECT_EQ(db.file(FileId::Session).count(), 0);
}

// An init that fails leaves nothing behind, so that the next one (with what was missing mended)
// finds the folder as it was.
TEST(DataFolder, AnInitThatFailsLeavesNothingBehind) {
  store::TestFolder work(false);
  // Two levels that do not exist yet, so that the checks on "/new" also cover the parent folder an
  // init has to make on the way.
  const std::string folder = work.path() + "/new/koba-data";
  // The supplied folder lacks the status words: refused before anything is made.
  const std::string bare = work.path() + "/bare";
  fs::create_directory(bare);
  InitResult r = create_data_folder(folder, bare);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1u);
  // The message has to name the file that is lacking, so that the operator knows what to supply.
  EXPECT_NE(r.messages[0].find("STATUS.TXT"), std::string::npos);
  EXPECT_FALSE(fs::exists(work.path() + "/new"));
  // One whose printer control file cannot be copied fails after the nine files were made and
  // filled: they go again, and so do the folders made for them.
  const std::string broken = work.path() + "/broken";
  fs::copy(supplied_folder(), broken, fs::copy_options::recursive);
  // A directory under a control file's name cannot be copied as a file. Unlike a file with its
  // read permission removed, it stops the copy for root as well.
  fs::create_directory(broken + "/ZZZ.DEV");
  r = create_data_folder(folder, broken);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(fs::exists(work.path() + "/new")) << "nothing of the folder is left";
  // In a folder that was there, it leaves what was there before.
  fs::create_directories(folder);
  { std::ofstream(folder + "/NOTES.TXT") << "mine"; }
  r = create_data_folder(folder, broken);
  EXPECT_FALSE(r.ok);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  // The whole listing is compared, so one leftover file of any name fails the test. With a single
  // entry expected, the unspecified order of directory_iterator does not matter.
  EXPECT_EQ(left, std::vector<std::string>{"NOTES.TXT"});
  // The next init finds nothing in its way.
  r = create_data_folder(folder, supplied_folder());
  // NOTES.TXT is still there and does not count as an obstacle: it is none of the nine data files.
  EXPECT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
}

// One data file already present is enough to refuse the whole init. The file put there is not even
// a real data file, so it is its existence that counts and not its content.
TEST(DataFolder, NeverOverwritesAnExistingFile) {
  store::TestFolder folder(false);
  { std::ofstream(folder.file(FileId::Session)) << "precious"; }
  const InitResult r = create_data_folder(folder.path(), supplied_folder());
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("SESSION.DAT"), std::string::npos);
  // Defaults stands for the other files here: it did not exist, and finding it would mean that
  // writing began before the check for existing files was complete.
  EXPECT_FALSE(fs::exists(folder.file(FileId::Defaults))) << "nothing is written when anything exists";
  std::ifstream in(folder.file(FileId::Session));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "precious");
}

// ---- a data set in a database ----

// A password in a database address on the command line would stand in the process's arguments
// for anyone on the machine to read (ps) as long as the copy runs: koba takes it out of them at
// once and warns. Here the server answers nothing, so the copy waits while its arguments are read.
TEST(CopyCommand, APasswordInTheAddressIsHiddenFromOtherProcessesAndWarnedOf) {
  store::TestFolder folder(false);
  ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
  store::TestFolder silent(false);  // where the server's socket would be
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  // When host names a directory, libpq connects to the socket in it called .s.PGSQL. followed by
  // the port, and 5432 is the default port.
  const std::string path = silent.path() + "/.s.PGSQL.5432";
  // sun_path is a short fixed array, about a hundred bytes. The strict comparison leaves room for
  // the closing zero, which the memcpy below copies too, so a long temporary path fails here
  // instead of overrunning the array.
  ASSERT_LT(path.size(), sizeof at.sun_path);
  std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // The socket listens but nothing accepts. The kernel still completes the connection, so the
  // client gets through and then waits for an answer that does not come.
  ASSERT_EQ(::listen(listener, 4), 0);
  // connect_timeout bounds that wait: the child gives up after about 3 seconds, long enough for
  // its arguments to be read and short enough for the waitpid below.
  const std::string address = "host=" + silent.path() + " dbname=koba user=koba password=s3cret connect_timeout=3";
  const std::string errors = folder.path() + "/errors.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    // Standard error goes to a file that the parent reads afterwards. The child leaves with _exit,
    // which skips the exit handlers and buffered output inherited from the test process; status 9
    // cannot be confused with the 1 expected from koba.
    if (std::freopen(errors.c_str(), "w", stderr) == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) _exit(9);
    ::execl(KOBA_BINARY, KOBA_BINARY, "copy", folder.path().c_str(), address.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails, as it does not return on success.
    _exit(9);
  }
  ASSERT_GT(child, 0);
  // Once the copy connects, its arguments are what any process sees.
  pollfd waiting{listener, POLLIN, 0};
  // A listening socket becomes readable when a connection is pending. By then koba has long
  // rewritten its arguments, which it does before parsing them, so the read below does not race
  // with it. This is an EXPECT so that a timeout still goes on to waitpid and leaves no child
  // behind.
  EXPECT_EQ(::poll(&waiting, 1, 20'000), 1) << "the copy never connected";
  // To be read before waitpid: once the process has ended, its cmdline is empty. The arguments in
  // it are separated by zero bytes, which std::string::find passes over like other characters.
  const std::string arguments = file_bytes("/proc/" + std::to_string(child) + "/cmdline");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(listener);
  EXPECT_EQ(arguments.find("s3cret"), std::string::npos) << arguments;
  // Guards the check above, which an empty or failed read would also pass: the rest of the address
  // must still be there.
  EXPECT_NE(arguments.find("dbname=koba"), std::string::npos) << arguments;
  // Status 1 is what koba's report returns for a failed command; 9 would mean that the program was
  // not started at all.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  const std::string told = file_bytes(errors);
  // The warning shows the address with the password option taken out and the other options in
  // their order, so connect_timeout now follows user directly.
  EXPECT_NE(told.find("koba copy: warning: host=" + silent.path() + " dbname=koba user=koba connect_timeout=3 holds a password"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("s3cret"), std::string::npos) << told;
}

// Gives each test a fresh, empty database on the shared server, along with a fake clock for
// opening stores. A fatal failure or a skip in SetUp keeps the test body from running, so the
// bodies can rely on both.
struct DatabaseDataSet : ::testing::Test {
  void SetUp() override {
    if (!server.ok()) {
      // Where a server is required, its absence has to fail the run; a skip would let these tests
      // drop out unnoticed.
      if (store::testing::PgServer::required()) FAIL() << server.why();
      GTEST_SKIP() << server.why();
    }
    database = server.fresh_database();
    ASSERT_FALSE(database.empty());
  }
  // A reference to the shared server, so that the tests do not start one each; what keeps them
  // apart is the fresh database.
  store::testing::PgServer& server = store::testing::PgServer::shared();
  std::string database;
  platform::FakeClock clock;
};

// Reads a whole text file. A file that cannot be opened gives an empty string, which the search
// for the database line then reports.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DatabaseDataSet, InitFillsTheTablesAndNamesTheDatabaseWithoutItsPassword) {
  store::TestFolder folder(false);
  // The quotes are libpq's way of writing a value with a blank in it. Removing the password must
  // take the whole quoted value, not just the part up to the blank.
  const std::string with_password = database + " password='s3cret word'";
  const InitResult r = create_database_data_set(folder.path(), supplied_folder(), with_password);
  ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
  ASSERT_EQ(r.notes.size(), 1u) << "the password's absence is told";
  const std::string cfg = slurp(fs::path(folder.path()) / "KOBA.CFG");
  // The newline right after the address shows that nothing follows it on the line, not even the
  // remains of a password option.
  EXPECT_NE(cfg.find("database=" + database + "\n"), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("s3cret"), std::string::npos) << cfg;
  EXPECT_TRUE(fs::exists(fs::path(folder.path()) / "KOBA.HLP"));
  EXPECT_FALSE(fs::exists(folder.file(FileId::Session))) << "no data file in the folder";
  // The folder now works on the database.
  const store::BackendChoice b = store::choose_backend(folder.path());
  // The backend is found from the folder alone: the address is not passed in again, so it must
  // have come from what the init wrote there.
  ASSERT_EQ(b.options.backend, store::Backend::Postgres);
  auto db = store::open_store(folder.path(), clock, b.options);
  store::ElemStatRecord ele;
  db->bind(FileId::ElemStat, ele);
  for (int i = 0; i < store::kFileCount; ++i) EXPECT_EQ(db->open(static_cast<FileId>(i)), store::Err::None);
  // The same 7 statuses and 14 coordinators that a data folder gets from the supplied files.
  EXPECT_EQ(db->file(FileId::ElemStat).count(), 7);
  EXPECT_EQ(db->file(FileId::VecList).count(), 14);
  // Another station's folder on the same database works on the same data set, unchanged ...
  store::TestFolder other(false);
  const InitResult join = create_database_data_set(other.path(), supplied_folder(), database);
  ASSERT_TRUE(join.ok) << (join.messages.empty() ? "" : join.messages.front());
  ASSERT_EQ(join.notes.size(), 1u);
  EXPECT_NE(join.notes[0].find("holds a data set already"), std::string::npos);
  // Still 7: loading the supplied records a second time would have made 14.
  EXPECT_EQ(db->file(FileId::ElemStat).count(), 7);
  // ... but a database holding only some of the tables is no data set and is refused.
  ASSERT_EQ(server.run(database, "DROP TABLE location"), "");
  store::TestFolder third(false);
  const InitResult partial = create_database_data_set(third.path(), supplied_folder(), database);
  EXPECT_FALSE(partial.ok);
  ASSERT_FALSE(partial.messages.empty());
  EXPECT_NE(partial.messages[0].find(": the tables "), std::string::npos) << partial.messages[0];
  EXPECT_NE(partial.messages[0].find(" exist already and are not overwritten"), std::string::npos) << partial.messages[0];
  EXPECT_EQ(partial.messages[0].find("ACCESS DENIED"), std::string::npos) << "the server's words, not a file's";
}

TEST_F(DatabaseDataSet, CopyToTheDatabaseAndBackKeepsEveryRecordItsNumberAndMemo) {
  store::TestFolder folder(false);
  ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
  {
    // The store lives in this block only. It has to be closed before copy_data_set, which refuses
    // a source that a running station has open.
    const auto store = store::open_store(folder.path(), clock);
  store::Store& db = *store;
    store::ExaminerRecord ves;
    db.bind(FileId::VeInfo, ves);
    ASSERT_EQ(db.open(FileId::VeInfo), store::Err::None);
    // The letters go beyond one old character set on purpose: ñ is in Latin-1, while Ł and the
    // ideographs in the notes are not and would be lost in a conversion to it.
    const std::pair<const char*, const char*> examiners[] = {{"W1AW", "Muñoz"}, {"K1GONE", "Łukasz"}, {"N1XYZ", "O'Brien-Peña"}};
    for (const auto& [call, name] : examiners) {
      ves.Call = call;
      ves.LastName = name;
      ves.Notes = std::string("notes of ") + call + ", Hauptstraße 5 漢字";
      // Ten digits need more than 32 bits: 6175551234 is above 4294967295, so a narrower column on
      // either side would show up in the comparison.
      ves.HomePhone = 6175551234LL;
      ASSERT_TRUE(db.file(FileId::VeInfo).add());
    }
    // erase removes the record last read, so record 2 is fetched first. The gap it leaves tells
    // kept numbers from renumbered ones.
    ASSERT_TRUE(db.file(FileId::VeInfo).get_recno(2));
    ASSERT_TRUE(db.file(FileId::VeInfo).erase());  // record numbers 1 and 3 remain
    // A candidate with the FRN and e-mail address of today's applications.
    store::CandidateRecord vic;
    db.bind(FileId::Victimg, vic);
    ASSERT_EQ(db.open(FileId::Victimg), store::Err::None);
    vic.LastName = "NOWAK";
    // The leading zeros would disappear if the field were carried over as a number.
    vic.FRN = "0012345678";
    vic.Email = "ana@example.org";
    vic.Notes = "notes of the candidate";
    ASSERT_TRUE(db.file(FileId::Victimg).add());
  }
  const InitResult up = copy_data_set(folder.path(), database);
  ASSERT_TRUE(up.ok) << (up.messages.empty() ? "" : up.messages.front());
  store::TestFolder back(false);
  const InitResult down = copy_data_set(database, back.path());
  ASSERT_TRUE(down.ok) << (down.messages.empty() ? "" : down.messages.front());
  // Every record of every file, as it was, under its number.
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto id = static_cast<FileId>(i);
    const auto store_a = store::open_store(folder.path(), clock), store_b = store::open_store(back.path(), clock);
    store::Store &a = *store_a, &b = *store_b;
    // Plain byte buffers of the layout's size stand in for the typed records, so that one loop can
    // handle files with different record structures.
    std::vector<unsigned char> ra(store::layout_of(id).struct_size), rb(ra.size());
    a.bind(id, ra.data());
    b.bind(id, rb.data());
    ASSERT_EQ(a.open(id), store::Err::None);
    ASSERT_EQ(b.open(id), store::Err::None);
    // Equal counts together with the lookups below prove both directions: each record of a is
    // found in b under its number, and b has no others.
    EXPECT_EQ(a.file(id).count(), b.file(id).count()) << store::layout_of(id).file;
    // Walks the records without a key, so the comparison does not depend on the order of any of
    // them.
    a.file(id).set_physical();
    while (a.file(id).next()) {
      ASSERT_TRUE(b.file(id).get_recno(a.file(id).recno())) << store::layout_of(id).file;
      EXPECT_TRUE(store::same_record(store::layout_of(id), ra.data(), rb.data())) << store::layout_of(id).file;
    }
  }
  // A record added afterwards is numbered after the highest, on both sides.
  for (const std::string& where : {database, back.path()}) {
    store::StoreOptions o;
    if (where == database) {
      o.backend = store::Backend::Postgres;
      o.database = database;
    }
    // For the database the original folder is passed again; it is the options that send the store
    // to PostgreSQL. For the copied folder the default options are enough.
    auto db = store::open_store(where == database ? folder.path() : where, clock, o);
    store::ExaminerRecord ves;
    db->bind(FileId::VeInfo, ves);
    ASSERT_EQ(db->open(FileId::VeInfo), store::Err::None);
    ves.Call = "N1XYZ";
    ASSERT_TRUE(db->file(FileId::VeInfo).get(1)) << where;
    EXPECT_EQ(ves.LastName.trimmed(), "O'Brien-Peña") << where << ": the names as typed, never a \"?\"";
    EXPECT_EQ(ves.Notes.trimmed(), "notes of N1XYZ, Hauptstraße 5 漢字") << where;
    ves.Call = "AB1CD";
    ASSERT_TRUE(db->file(FileId::VeInfo).add());
    // Records 1 and 3 exist, so the highest number gives 3 + 1 = 4. Filling the gap would give 2,
    // and counting records would give 2 + 1 = 3, which is taken.
    EXPECT_EQ(db->file(FileId::VeInfo).recno(), 4) << where;
  }
  // Never over a data set: the database and the folder now hold one.
  const InitResult again = copy_data_set(folder.path(), database);
  EXPECT_FALSE(again.ok);
  const InitResult over = copy_data_set(database, back.path());
  EXPECT_FALSE(over.ok);
  ASSERT_FALSE(over.messages.empty());
  EXPECT_NE(over.messages[0].find("already exists"), std::string::npos);
}

// A value longer than its field, or out of its range, can stand in a table changed with another
// tool. A copy names each such value with its file, record and field, and copies nothing, rather
// than cutting it to the field; from a folder and from a database alike.
TEST_F(DatabaseDataSet, ACopyRefusesValuesThatDoNotFitTheirFieldsNamingEach) {
  const std::string too_long = "Featherstonehaugh-Cholmondeley";  // 30 characters for 20
  // The first turn copies from a folder to a database, the second from a database to a folder;
  // both must give the same messages apart from the name of the source.
  for (const bool from_database : {false, true}) {
    store::TestFolder folder(false);
    ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
    {
      const auto db = store::open_store(folder.path(), clock);
      store::CandidateRecord vic;
      db->bind(FileId::Victimg, vic);
      ASSERT_EQ(db->open(FileId::Victimg), store::Err::None);
      vic.LastName = "Smith";
      ASSERT_TRUE(db->file(FileId::Victimg).add());
    }
    std::string from = folder.path();
    store::TestFolder parent(false);
    // A folder that does not exist yet, so that its mere presence after the refusal would show
    // something left behind.
    std::string to = parent.path() + "/copy";
    if (from_database) {
      from = server.fresh_database();
      ASSERT_TRUE(copy_data_set(folder.path(), from).ok);
      // Plain SQL gets past the record's fields, which could not hold these values, and puts them
      // straight into the table.
      ASSERT_EQ(server.run(from, "UPDATE victimg SET lastname = '" + too_long + "', attempt = 300"), "");
    } else {
      ASSERT_EQ(store::run_sql(folder.file(FileId::Victimg), ("UPDATE VIC SET LastName = '" + too_long + "', Attempt = 300").c_str()), "");
      to = server.fresh_database();
    }
    const std::string shown = store::without_password(from);
    const InitResult r = copy_data_set(from, to);
    EXPECT_FALSE(r.ok);
    // The whole list is compared: one line for each of the two values, then the total. A copy that
    // stopped at the first bad value would give a shorter list.
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              shown + ": VICTIMG record 1: Attempt \"300\" is out of the field's range",
                              shown + ": VICTIMG record 1: LastName \"" + too_long + "\" is 30 characters long; the field holds 20",
                              shown + ": 2 value(s) do not fit their fields (above); nothing was copied"}));
    if (from_database) {
      EXPECT_FALSE(fs::exists(to)) << "nothing left behind";
    } else {
      store::StoreOptions o;
      o.backend = store::Backend::Postgres;
      o.database = to;
      // The target database already existed, so it is its tables that are counted and not its
      // presence.
      EXPECT_EQ(store::count_data_set_files(parent.path(), o, nullptr), 0) << "nothing left behind";
    }
  }
}

TEST_F(DatabaseDataSet, NoCopyWhileAStationRunsOnTheSource) {
  store::TestFolder folder(false);
  ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
  // Kept open until the end of the test: this open store is the running station that the copy must
  // notice.
  const auto running = store::open_store(folder.path(), clock);
  const InitResult r = copy_data_set(folder.path(), database);
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_NE(r.messages[0].find("running"), std::string::npos) << r.messages[0];
  // The query's result comes back as text. PostgreSQL folds unquoted names to lower case, hence
  // 'session'.
  EXPECT_EQ(server.query(database, "SELECT count(*) FROM pg_tables WHERE tablename = 'session'"), "0")
      << "nothing left behind";
}

TEST_F(DatabaseDataSet, ACopyFromAStationsFolderNamesItsDatabaseAndTouchesNothing) {
  store::TestFolder station(false);
  ASSERT_TRUE(create_database_data_set(station.path(), supplied_folder(), database).ok);
  // Inside the station's own folder, so the last two checks cover both the source and the target
  // of the refused copy.
  const std::string to = station.path() + "/copy";
  const InitResult r = copy_data_set(station.path(), to);
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_NE(r.messages[0].find("holds none of the nine files; its data set is in " + store::without_password(database)),
            std::string::npos)
      << r.messages[0];
  // Looking at the source must not create a control file in a folder whose data is elsewhere.
  EXPECT_FALSE(std::filesystem::exists(station.path() + "/" + store::kControlFileName));
  EXPECT_FALSE(std::filesystem::exists(to));
}

TEST_F(DatabaseDataSet, ACopyFromADatabaseThatCannotBeReachedSaysWhyAndLeavesNothing) {
  store::TestFolder parent(false);
  const std::string to = parent.path() + "/copy";
  // libpq takes a host that begins with a slash as a socket directory. This one does not exist, so
  // the connection fails at once and without any network.
  const std::string nowhere = "host=" + parent.path() + "/nowhere user=koba dbname=none password=s3cret";
  const InitResult r = copy_data_set(nowhere, to);
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_NE(r.messages[0].find("CANNOT CONNECT TO THE DATABASE ("), std::string::npos) << r.messages[0];
  EXPECT_NE(r.messages[0].find("failed"), std::string::npos) << "libpq's words: " << r.messages[0];
  // The address goes into the connection attempt with its password, so the reported words are
  // checked for it as well.
  EXPECT_EQ(r.messages[0].find("s3cret"), std::string::npos) << r.messages[0];
  EXPECT_FALSE(std::filesystem::exists(to)) << "nothing left behind";
}

}  // namespace
}  // namespace koba::app
