// The commands for scripts, run as the real program: exit codes, messages, and the files made.
#include "app/commands.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "support/named_pipe.h"
#include "support/on_a_terminal.h"
#include "support/pg_server.h"
#include "support/sample_session.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::app {
namespace {

namespace fs = std::filesystem;

// The file is read in binary, so the CR LF line ends that the checks look for arrive unchanged. A
// file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A code of -1 means that no exit status was obtained. No test expects it, so it cannot pass for
// one of the program's codes 0, 1 and 2.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs `koba ARGUMENTS` from a shell and collects what it says.
Outcome koba(const std::string& arguments, const std::string& work) {
  // Each run overwrites the same two capture files. The Outcome holds their text, so an earlier
  // result can still be checked after a later run. The arguments reach the shell unquoted: a space
  // separates two of them, and a folder path must not contain one.
  const std::string out = work + "/out.txt", err = work + "/err.txt";
  const int status = std::system((std::string(KOBA_BINARY) + " " + arguments + " >" + out + " 2>" + err).c_str());
  // std::system returns a wait status and not the exit code itself, so the code has to be taken
  // out with WEXITSTATUS, and only after WIFEXITED has confirmed a normal exit.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// Two data folders for each test: a gets the sample session in its history, b only what a new
// folder holds, so that b can receive what a exports. `work` must stay declared first, because the
// initializers of a and b call work.path().
struct CommandsTest : ::testing::Test {
  store::TestFolder work{false};
  std::string a = work.path() + "/a", b = work.path() + "/b";
  platform::FakeClock clock;

  void SetUp() override {
    for (const std::string& f : {a, b}) ASSERT_TRUE(create_data_folder(f, supplied_folder()).ok);
    // This clock governs only the stations opened inside the test process. The koba program runs
    // as a process of its own and does not see it.
    clock.set_day_time(platform::day_from_ymd(1995, 4, 20), platform::time_from_hms(9, 0));
    // The sample session in a's history, with its examiner registered, and marked.
    frame::TestStation s(a, clock);
    s.open_all();
    const exchange::SessionContents c = exchange::testing::sample_session();
    // The session, its examiner and its candidates are stored in one transaction. It is declared
    // after the station and so is destroyed before it, and both are gone when SetUp returns,
    // before a test starts the program on the folder.
    store::Transaction t(s.p.store);
    s.p.SES = c.session;
    // The mark is what the --marked commands select by. One successful --marked run takes it away,
    // so a test that needs a second one has to set it again.
    s.p.SES.Marked = 1;
    s.p.SES.VeCount = 1;
    s.p.SES.VeCall[0] = "W3ABC";
    s.p.SES.VeFlag[0] = "E";
    ASSERT_TRUE(s.p.SESSION().add());
    s.p.VES = c.examiners[0].record;
    ASSERT_TRUE(s.p.VEINFO().add());
    // Each candidate is copied into the record buffer VIC, from which add() stores it; the sample
    // has three, the number the export and the history CSV report.
    for (const auto& cand : c.candidates) {
      s.p.VIC = cand;
      ASSERT_TRUE(s.p.VICTIMG().add());
    }
    ASSERT_EQ(t.commit(), store::Err::None);
  }
  // Runs a command on one data folder, while the captured output goes to the parent folder and so
  // does not mix with the data files.
  Outcome in(const std::string& folder, const std::string& arguments) { return koba("-C " + folder + " " + arguments, work.path()); }
};

TEST_F(CommandsTest, ExportImportAndFilingFromAScript) {
  const Outcome exported = in(a, "export 1995-04-08 A");
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out, "koba export: 950408A.KOB written: session 04/08/1995 A, 1 examiner(s), 3 candidate(s)\n");
  EXPECT_EQ(exported.err, "");
  // Import looks for a relative name in its own data folder, so the file has to be in b first.
  fs::copy_file(a + "/950408A.KOB", b + "/950408A.KOB");

  // The name is given in lower case and without its extension; the message below shows that
  // 950408A.KOB was found and used.
  const Outcome imported = in(b, "import 950408a");
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "koba import: Session 04/08/1995 A imported from 950408A.KOB: 3 candidates, 1 examiner (1 new to the "
            "register).\n");
  // The first import took the date and letter, so the same file is now refused with code 1. Under
  // the letter B it goes in beside the first.
  const Outcome again = in(b, "import 950408A.KOB");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "koba import: session 04/08/1995 A exists already; give another letter with --letter\n");
  EXPECT_EQ(in(b, "import 950408A.KOB --letter B").code, 0);

  // Filing works here on the session that went through export and import, so this also checks that
  // the candidates survived the round trip: 2 filed and 1 held make the 3 exported.
  const Outcome filed = in(b, "filing 04/08/95 B");
  ASSERT_EQ(filed.code, 0) << filed.err;
  EXPECT_EQ(filed.out, "koba filing: 950408B.FCC written: 1 session(s), 2 candidate(s) filed, 1 held\n");
  EXPECT_NE(read_file(b + "/950408B.FCC").find("|N3XYZ||JONES, ROBERT|12 HIPPO ST|"), std::string::npos);

  // The marked sessions of a: the filing data named after today, and the session unmarked.
  const Outcome marked = in(a, "filing --marked");
  ASSERT_EQ(marked.code, 0) << marked.err;
  // The file is named after the day on which the program runs, so only the part of the message
  // after the name is compared.
  EXPECT_NE(marked.out.find(".FCC written: 1 session(s)"), std::string::npos) << marked.out;
  EXPECT_EQ(in(a, "filing --marked").out, "koba filing: no session is marked; no file was written\n");
  EXPECT_EQ(in(a, "export --marked").out, "koba export: no session is marked; nothing was exported\n");
}

TEST_F(CommandsTest, TheFilingRunSaysWhatTheFileHoldsBesideTheRecords) {
  {
    // One candidate left unverified, and still at "Taking" on element 3: the session's counts
    // then do not add up.
    frame::TestStation s(a, clock);
    s.open_all();
    store::Transaction t(s.p.store);
    s.p.VICTIMG().clear();
    s.p.VIC.LastName = "JONES";  // the sample session is the only one in the history
    // The read replaces the whole buffer with the stored record. The changes therefore come after
    // it, and put() writes them back with the other fields as they were.
    ASSERT_TRUE(s.p.VICTIMG().get(1));
    s.p.VIC.Verified = "N";
    // The array counts from 0, so index 2 is element 3.
    s.p.VIC.Elements[2] = "Taking";
    ASSERT_TRUE(s.p.VICTIMG().put());
    ASSERT_EQ(t.commit(), store::Err::None);
  }
  const Outcome filed = in(a, "filing 04/08/95 A");
  ASSERT_EQ(filed.code, 0) << filed.err;
  // Of the three candidates one is filed, one held and one, the unverified one, is neither: 1 + 1
  // + 1 = 3. The two extra lines are remarks on standard output, and the exit code stays 0.
  EXPECT_EQ(filed.out,
            "koba filing: 950408A.FCC written: 1 session(s), 1 candidate(s) filed, 1 held\n"
            "koba filing: 1 candidate(s) with a new class are not verified: neither filed nor held\n"
            "koba filing: 1 session(s) have element counts that do not add up; the file says so\n");
  EXPECT_NE(read_file(a + "/950408A.FCC").find("\r\n\r\n** UGLY ERROR: PASSED + FAILED <>> TOTAL FOR NEXT SESSION**\r\n"),
            std::string::npos);
}

TEST_F(CommandsTest, APurgedSessionIsNeitherExportedNorFiledAndKeepsItsCounts) {
  {
    frame::TestStation s(a, clock);
    s.open_all();
    store::Transaction t(s.p.store);
    s.p.SESSION().clear();
    s.p.SES.Date = platform::day_from_ymd(1995, 4, 1);
    s.p.SES.Letter = "B";
    s.p.SES.HistoryDeleted = "Y";
    // The session claims 4 candidates though no candidate record is added for it. A recount would
    // give 0, so the checks at the end show whether a refused command touched the counts.
    s.p.SES.CandCount = 4;
    s.p.SES.DoneCount = 4;
    ASSERT_TRUE(s.p.SESSION().add());
    ASSERT_EQ(t.commit(), store::Err::None);
  }
  const std::string why = "Cannot use a deleted session: the candidates of 04/01/1995 B were purged from the history.\n";
  for (const char* command : {"export", "filing"}) {
    const Outcome r = in(a, std::string(command) + " 04/01/95 B");
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_EQ(r.err, "koba " + std::string(command) + ": " + why);
  }
  EXPECT_FALSE(fs::exists(a + "/950401B.KOB"));
  EXPECT_FALSE(fs::exists(a + "/950401B.FCC"));
  // A station opened after the commands reads what is on disk. The date and letter must be set
  // before get(1), which finds the session by them.
  frame::TestStation s(a, clock);
  s.open_all();
  s.p.SES.Date = platform::day_from_ymd(1995, 4, 1);
  s.p.SES.Letter = "B";
  ASSERT_TRUE(s.p.SESSION().get(1));
  EXPECT_EQ(s.p.SES.CandCount, 4);
  EXPECT_EQ(s.p.SES.DoneCount, 4);
}

// A folder whose KOBA.CFG names a database: the commands work on the database, and leave no
// control file of their own in the folder.
TEST(CommandsOnADatabase, ExportReadsTheDatabaseTheFolderNames) {
  auto& server = store::testing::PgServer::shared();
  // Without a usable server the test is skipped, unless the environment requires one; then it
  // fails, so that a missing server cannot go unnoticed there.
  if (!server.ok()) {
    if (store::testing::PgServer::required()) FAIL() << server.why();
    GTEST_SKIP() << server.why();
  }
  store::TestFolder work(false);
  const std::string folder = work.path() + "/team";
  store::StoreOptions options;
  options.backend = store::Backend::Postgres;
  options.database = server.fresh_database();
  ASSERT_TRUE(create_database_data_set(folder, supplied_folder(), options.database).ok);
  {
    platform::FakeClock clock;
    frame::TestStation s(folder, clock, "kobasort", options);
    s.open_all();
    s.p.SES = exchange::testing::sample_session().session;
    ASSERT_TRUE(s.p.SESSION().add()) << s.p.SESSION().error_text();
  }
  // The command line names only the folder, while the station above was given the database in its
  // options. The program has to find the database through the folder alone.
  const Outcome exported = koba("-C " + folder + " export 1995-04-08 A", work.path());
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_TRUE(fs::exists(folder + "/950408A.KOB")) << exported.out << exported.err;
  EXPECT_FALSE(fs::exists(folder + "/" + store::kControlFileName));
}

// Pre-registration from a script: into a session not yet in the working files when it is named,
// then into the one they hold; the session and the history back out as CSV.
TEST_F(CommandsTest, ACsvFileRegistersCandidatesAndTheCandidatesGoBackOutAsCsv) {
  {
    frame::TestStation s(b, clock);
    s.open_all();
    s.p.SES = store::SessionRecord{};
    s.p.SES.Date = platform::day_from_ymd(2026, 6, 20);
    s.p.SES.Letter = "A";
    s.p.SES.Fee = 15;
    ASSERT_TRUE(s.p.SESSION().add());
  }
  std::ofstream(b + "/prereg.csv") << "Last Name,First Name,Call Sign,License Class,Exam,Email,Address,City,ST\n"
                                   << "Muñoz,Ana,,,Technician,ana@example.org,1 Elm St,Dover,DE\n"
                                   << "Smith,John,K1,Technician,General,,2 Elm St,Dover,DE\n";
  // The session exists in b but has not been loaded into the working files, so without --session
  // there is nothing to register into.
  const Outcome unnamed = in(b, "register prereg.csv");
  EXPECT_EQ(unnamed.code, 1);
  EXPECT_EQ(unnamed.err, "koba register: no session is current (the working files are empty); name one with --session "
                         "DATE LETTER\n");
  const Outcome named = in(b, "register prereg.csv --session 2026-06-20 A");
  ASSERT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.out,
            "Pre-registration from prereg.csv for the session of 06/20/2026 A\n"
            "\n"
            "Refused, not stored (1):\n"
            "line 3 SMITH JOHN: call sign K1 is not valid\n"
            "\n"
            "Added (1):\n"
            "line 2 MUÑOZ ANA\n"
            "\n"
            "1 added, 0 skipped as present, 1 refused.\n"
            "koba register: the report is in prereg-report.txt\n");
  EXPECT_TRUE(fs::exists(b + "/prereg-report.txt"));
  // No session is named this time: the run before left 06/20/2026 A in the working files. Muñoz is
  // now skipped as present, and Smith, who was not stored, is refused again.
  const Outcome again = in(b, "register prereg.csv");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("0 added, 1 skipped as present, 1 refused."), std::string::npos) << again.out;
  // A different session is refused while the working files hold one; the command does not switch
  // sessions by itself.
  const Outcome other = in(b, "register prereg.csv --session 1995-04-08 A");
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(other.err, "koba register: the working files hold session 06/20/2026 A; choose session 04/08/1995 A at a "
                       "station first\n");

  const Outcome session = in(b, "export-csv 06/20/26 A");
  ASSERT_EQ(session.code, 0) << session.err;
  EXPECT_EQ(session.out, "koba export-csv: 260620A.CSV written: 1 candidate(s) of session 06/20/2026 A\n");
  // The line end in front of the date shows that the row is not the first of the file.
  EXPECT_NE(read_file(b + "/260620A.CSV").find("\r\n06/20/2026,A,,MUÑOZ,ANA,"), std::string::npos);
  const Outcome history = in(a, "export-csv --history --output all.csv");
  ASSERT_EQ(history.code, 0) << history.err;
  EXPECT_EQ(history.out, "koba export-csv: all.csv written: 3 candidate(s) of the history\n");
  // Three usage errors: neither a session nor --history, both at once, and a missing FILE.
  for (const char* usage : {"export-csv", "export-csv --history 06/20/26 A", "register"}) EXPECT_EQ(in(b, usage).code, 2) << usage;
}

TEST_F(CommandsTest, WhatGoesWrongIsOneLineAndAnExitCode) {
  std::ofstream(a + "/BAD.KOB") << "this is no session file\r\n";
  // The attempt number is set to 0 in memory and written out as "000", below the range of 1 to
  // 255. The file is thus well formed up to that field, and the import has to name the line.
  exchange::SessionContents damaged = exchange::testing::sample_session();
  damaged.candidates[0].Attempt = 0;
  std::ofstream(a + "/DAMAGED.KOB") << exchange::session_file_bytes(damaged, "2.0", 0);
  // Opening a pipe for reading normally waits for a writer, so the import must recognise the pipe
  // instead of waiting on it, or this test would hang. The object stays in scope until all the
  // cases have run.
  const koba::testing::NamedPipe pipe(a + "/PIPE.KOB");  // nothing writes to it
  ASSERT_TRUE(pipe.made());
  // Without its session file b serves the case in which a data file itself is missing.
  fs::remove(b + "/SESSION.DAT");
  const std::string empty = work.path() + "/empty";
  fs::create_directory(empty);
  struct Case {
    std::string folder, arguments;
    int code;
    std::string err;
  } cases[] = {
      {work.path() + "/none", "export 04/08/95 A", 1, "koba export: there is no data folder " + work.path() + "/none\n"},
      // The program itself, before it asks for a terminal: what to do instead.
      {work.path() + "/none", "", 1,
       "koba: there is no folder " + work.path() + "/none. Run `koba init " + work.path() +
           "/none` to make a data folder there, or start `koba -C DIR` in an existing one.\n"},
      {empty, "", 1,
       "koba: " + empty + ": This folder holds no Koba data. Run `koba init " + empty +
           "` to make one, or start `koba -C DIR` in an existing one.\n"},
      {a, "export 04/09/95 A", 1, "koba export: There is no session 04/09/1995 A.\n"},
      {a, "filing 1995-04-09 A", 1, "koba filing: There is no session 04/09/1995 A.\n"},
      {a, "import BAD", 1, "koba import: BAD.KOB is not a session file.\n"},
      {a, "import NOSUCH.KOB", 1, "koba import: NOSUCH.KOB: No such file or directory (in " + a + ").\n"},
      // Named as given, with the file looked for.
      {a, "import /nonexistent/passwd", 1,
       "koba import: /nonexistent/passwd: no session file /nonexistent/passwd.KOB (No such file or directory).\n"},
      {a, "import PIPE.KOB", 1, "koba import: PIPE.KOB: a pipe or a device, not a file (in " + a + ").\n"},
      {a, "import DAMAGED", 1, "koba import: DAMAGED.KOB, line 8: Attempt \"000\" is not a number of 1 to 255.\n"},
      {b, "filing 04/08/95 A", 1, "koba filing: SESSION: FILE NOT FOUND\n"},
      {a, "export 13/45/95 A", 2, "koba export: DATE 13/45/95 is not mm/dd/yy or yyyy-mm-dd (koba export --help tells more)\n"},
      {a, "export 04/08/95 a", 2, "koba export: LETTER a is not one of A-Z and 0-9 (koba export --help tells more)\n"},
      {a, "filing --marked 04/08/95 A", 2, "koba filing: give DATE LETTER or --marked, not both (koba filing --help tells more)\n"},
      {a, "filing 04/08/95", 2, "koba filing: give DATE LETTER, or --marked (koba filing --help tells more)\n"},
      {a, "import X --letter ab", 2, "koba import: --letter ab is not one of A-Z and 0-9 (koba import --help tells more)\n"},
      {a, "import", 2, "koba import: FILE is required (koba import --help tells more)\n"},
      {a, "import X Y", 2, "koba import: The following argument was not expected: Y (koba import --help tells more)\n"},
      {a, "exprot 04/08/95 A", 2,
       "koba: The following arguments were not expected: A 04/08/95 exprot (koba --help tells more)\n"},
  };
  // The checks do not stop the loop, so one run shows every case that differs, each labelled with
  // its arguments. Standard output must stay empty, since a script may be reading results from it.
  for (const Case& c : cases) {
    const Outcome r = in(c.folder, c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments;
    EXPECT_EQ(r.err, c.err) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  EXPECT_NE(koba("import --help", work.path()).out.find("Usage:"), std::string::npos);
}

TEST_F(CommandsTest, OnATerminalTheProgressShowsOnStandardErrorAndGivesWayToTheSummary) {
  // Nothing of it where standard error is not a terminal (a script).
  const Outcome quiet = in(a, "filing --marked");
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  {
    frame::TestStation s(a, clock);
    s.open_all();
    s.p.SES.Date = exchange::testing::kSampleDate;
    s.p.SES.Letter = "A";
    ASSERT_TRUE(s.p.SESSION().get(1));
    // The filing run above unmarked the session, so it is marked again; otherwise the export would
    // find nothing to do and show no progress.
    s.p.SES.Marked = 1;
    ASSERT_TRUE(s.p.SESSION().put());
  }
  const koba::testing::OnATerminal o = koba::testing::run_on_a_terminal(KOBA_BINARY, {"-C", a, "export", "--marked"});
  EXPECT_EQ(o.code, 0) << o.shown;
  const auto line = o.shown.find("\rkoba export: Exporting 04/08/1995 A  0 of 1 sessions [....................]");
  ASSERT_NE(line, std::string::npos) << o.shown;
  // The line is blanked and the cursor back at its start before the result is written.
  const auto result = o.shown.find("koba export: 950408A.KOB written: session 04/08/1995 A");
  ASSERT_NE(result, std::string::npos) << o.shown;
  EXPECT_LT(line, result);
  // The character just before the summary must be the carriage return that put the cursor back.
  EXPECT_EQ(o.shown.substr(result - 1, 1), "\r");

  // koba copy counts off the records the same way, and ends with what it copied.
  const koba::testing::OnATerminal copied = koba::testing::run_on_a_terminal(KOBA_BINARY, {"copy", a, work.path() + "/c"});
  EXPECT_EQ(copied.code, 0) << copied.shown;
  EXPECT_NE(copied.shown.find("\rkoba copy: Copying"), std::string::npos) << copied.shown;
  EXPECT_NE(copied.shown.find(" records copied from " + a + " to " + work.path() + "/c"), std::string::npos)
      << copied.shown;
  // The same copy with standard error sent to a file, into a new folder because /c was filled by
  // the run above.
  const Outcome copied_quietly = koba("copy " + a + " " + work.path() + "/d", work.path());
  EXPECT_EQ(copied_quietly.err, "");
}

}  // namespace
}  // namespace koba::app
