// Export, import and the filing data on data folders, through the menu procedures: the filing
// data of a small session byte for byte, a session moved to a second folder and back into its
// history, old files, the import's questions, the working files left alone, damaged files, and
// the filed sessions unmarked under the store's faults.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "exchange/filing.h"
#include "exchange/notices.h"
#include "exchange/session_source.h"
#include "exchange/session_transfer.h"
#include "exchange/text_files.h"
#include "frame/progress_window.h"
#include "frame/startup.h"
#include "history/merge.h"
#include "platform/dates.h"
#include "sessions/working_set.h"
#include "store/layout.h"
#include "support/fault_sweep.h"
#include "support/folder_station.h"
#include "support/named_pipe.h"
#include "support/sample_session.h"
#include "support/ticking_clock.h"

namespace koba::exchange {
namespace {

namespace fs = std::filesystem;
using frame::Program;
using frame::shows;
using frame::TestStation;
using platform::day_from_ymd;
using store::CandidateRecord;
using testing::kSampleDate;
using testing::sample_session;

const store::Long kToday = day_from_ymd(1995, 4, 20);

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Puts a session into the data files as a merge leaves it: its record, its candidates in the
// history (a printed certificate kept as "Y"), its examiners in the register.
void store_merged(Program& p, const SessionContents& c) {
  store::Transaction t(p.store);
  p.SES = c.session;
  p.SES.Unmerged = 0;
  p.SES.VeCount = static_cast<store::Short>(c.examiners.size());
  for (std::size_t i = 0; i < c.examiners.size(); ++i) {
    p.SES.VeCall[i] = c.examiners[i].record.Call;
    p.SES.VeFlag[i] = c.examiners[i].session_class.str().substr(0, 1);
    p.VES = c.examiners[i].record;
    ASSERT_TRUE(p.VEINFO().add());
  }
  ASSERT_TRUE(p.SESSION().add());
  for (const CandidateRecord& cand : c.candidates) {
    p.VIC = cand;
    if (p.VIC.CsceState == "P") p.VIC.CsceState = "Y";
    ASSERT_TRUE(p.VICTIMG().add());
  }
  ASSERT_EQ(t.commit(), store::Err::None);
}

// The session's candidates in the history, in record order.
std::vector<CandidateRecord> history_of(Program& p, const SessionId& id) {
  std::vector<CandidateRecord> out;
  p.VICTIMG().set_physical();
  while (p.VICTIMG().next()) {
    if (p.VIC.SesDate == id.date && p.VIC.SesLetter == id.letter) out.push_back(p.VIC);
  }
  return out;
}

std::optional<store::SessionRecord> session_of(Program& p, const SessionId& id) {
  p.SES.Date = id.date;
  p.SES.Letter = id.letter;
  if (!p.SESSION().get(1)) return std::nullopt;
  return p.SES;
}

bool same_candidates(const std::vector<CandidateRecord>& a, const std::vector<CandidateRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!store::same_record(store::layout_of(store::FileId::Victimg), &a[i], &b[i])) return false;
  }
  return true;
}

struct ExchangeTest : app::FolderStationTest {
  ExchangeTest() : FolderStationTest(kToday) {}
  std::string path(const std::string& name) const { return folder.path() + "/" + name; }
};

// The filing data of the sample session, written by hand from the layout: the hold Smith in the
// session line, Doe's first license with her P.O. box and no birth date, Jones at 12 HIPPO ST.
const char* const kSampleFiling =
    "!! KOBA Version 2.0    ( 4/08/95)  Generated FCC Electronic filing format\r\n"
    "\r\n"
    "R03|04/08/1995|DOVER|DE|2|3|0|5|0||||HOLDS: JOHN Q SMITH JR|\r\n"
    "\r\n"
    "Candidate records (2) follow\r\n"
    "\r\n"
    "|||DOE, JANE||12|DOVER|DE|19901|00/00/0000|A|||N|N|Y|T|04/15/1995|R03|04/08/1995|DOVER|DE|YYY|NNN|N|VET|R03\r\n"
    "|N3XYZ||JONES, ROBERT|12 HIPPO ST||DOVER|DE|19904|05/12/1945|BC|JONES|T|N|N|Y|G|04/15/1995|R03|04/08/1995|DOVER|DE|"
    "YYY|NNN|N|VET|R03\r\n";

TEST(SessionSource, CandidatesInLastNameOrderCapitalsAlikeEqualNamesAsRead) {
  // Each case: last names as read (the notes tell the records apart) -> the order written.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{}, ""},
      {{"ADAMS"}, "ADAMS0 "},
      {{"CARR", "ADAMS", "BAKER"}, "ADAMS1 BAKER2 CARR0 "},
      {{"EVANS", "DAVIS", "CARR", "BAKER", "ADAMS"}, "ADAMS4 BAKER3 CARR2 DAVIS1 EVANS0 "},
      {{"baker", "Adams", "BAKER", "adams", "Baker"}, "Adams1 adams3 baker0 BAKER2 Baker4 "},
      {{"B", "C", "A", "E", "F", "D"}, "A2 B0 C1 D5 E3 F4 "},
  };
  for (const auto& [names, expected] : cases) {
    std::vector<store::CandidateRecord> records;
    for (const char* name : names) {
      records.emplace_back();
      records.back().LastName = name;
      records.back().Notes = std::to_string(records.size() - 1);
    }
    sort_by_last_name(records);
    std::string got;
    for (const auto& r : records) got += std::string(r.LastName.trimmed()) + std::string(r.Notes.trimmed()) + " ";
    EXPECT_EQ(got, expected);
  }
}

TEST_F(ExchangeTest, TheFilingDataOfASessionFromTheHistoryAndOfTheCurrentSession) {
  store_merged(p(), sample_session());
  const SessionId id{kSampleDate, "A"};
  // From the history.
  const FilingOutcome o = file_session(p(), id);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.file, "950408A.FCC");
  EXPECT_EQ(read_file(path("950408A.FCC")), kSampleFiling);
  const store::SessionRecord s = *session_of(p(), id);
  EXPECT_EQ(s.CandCount, 3) << "the counters were rebuilt from the candidates";
  EXPECT_EQ(s.NewTech + s.NewGeneral + s.NewAdvanced, 3);

  // The same session current, through the Post-Session menu's item (the working files).
  fs::remove(path("950408A.FCC"));
  p().SES = s;
  ASSERT_EQ(frame::write_step(p(), [&] { return sessions::load_working_files(p(), s); }), frame::StepEnd::Written);
  p().gSesDate = id.date;
  p().gSesLetter = id.letter;
  GEN1FCCDATA(p());
  EXPECT_EQ(read_file(path("950408A.FCC")), kSampleFiling);
  EXPECT_EQ(p().gSesDate, id.date) << "the current session stays current";
  EXPECT_EQ(p().VICTIMS().count(), 3);
}

// This station still shows a session that another station has merged meanwhile (the working
// files are empty). Its filing data must not recount the session from the empty files: that
// would zero its examiner count and mark it unmerged.
TEST_F(ExchangeTest, FilingASessionMergedAtAnotherStationLeavesItsRecordAlone) {
  store_merged(p(), sample_session());
  const SessionId id{kSampleDate, "A"};
  const store::SessionRecord before = *session_of(p(), id);
  ASSERT_EQ(before.VeCount, 1);
  p().gSesDate = id.date;
  p().gSesLetter = id.letter;
  term().then([](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Another station cleared the current session.")); });
  term().keys("Esc");
  GEN1FCCDATA(p());
  const store::SessionRecord after = *session_of(p(), id);
  EXPECT_EQ(after.VeCount, 1);
  EXPECT_EQ(after.Unmerged, 0);
  EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::Session), &before, &after));
  EXPECT_EQ(p().gSesDate, 0) << "no session is current any more";
}

TEST_F(ExchangeTest, ASessionExportedAndImportedOnAnotherFolderIsTheSameSession) {
  // Folder A: a session worked on at a station and merged, as on exam day.
  SessionContents worked = sample_session();
  const SessionId id{day_from_ymd(1995, 3, 8), "A"};
  worked.session.Date = id.date;
  worked.session.Unmerged = -1;
  worked.candidates[2].CsceState = "P";       // every certificate printed
  worked.candidates[2].Notes = "from 03/01/95";
  // Names as typed, one of them with a letter code page 437 lacks: the file is UTF-8.
  worked.candidates[0].LastName = "Muñoz";
  worked.candidates[0].Address = "Hauptstraße 5";
  worked.candidates[1].LastName = "Müller";
  worked.candidates[1].FirstName = "Łukasz";
  worked.candidates[2].LastName = "O'Brien-Peña";
  worked.session.Sponsor = "Dover Hams ARC";
  SessionExaminer k3def;
  k3def.record.Call = "K3DEF";
  k3def.record.LastName = "BAKER";
  k3def.record.Class = k3def.session_class = "General";
  worked.examiners.push_back(k3def);
  {
    store::Transaction t(p().store);
    p().SES = worked.session;
    ASSERT_TRUE(p().SESSION().add());
    for (CandidateRecord c : worked.candidates) {
      c.SesDate = id.date;
      p().HAM = c;
      ASSERT_TRUE(p().VICTIMS().add());
    }
    for (const SessionExaminer& e : worked.examiners) {
      p().VES = e.record;
      ASSERT_TRUE(p().VEINFO().add());
      p().ATTVE().clear();
      p().ATT.Call = e.record.Call;
      p().ATT.Class = e.session_class;
      p().ATT.SesDate = id.date;
      p().ATT.SesLetter = id.letter;
      ASSERT_TRUE(p().ATTVE().add());
    }
    ASSERT_EQ(t.commit(), store::Err::None);
  }
  p().gSesDate = id.date;
  p().gSesLetter = id.letter;
  history::MERGESESSION(p());
  ASSERT_EQ(p().gSesDate, 0);
  term().keys("Alt-M Enter");  // marks the session in the list and goes on
  EXPORTSESS(p());
  ASSERT_TRUE(fs::exists(path("950308A.KOB")));
  {
    std::ifstream in(path("950308A.KOB"), std::ios::binary);
    std::string header;
    std::getline(in, header);
    EXPECT_TRUE(header.ends_with(", layout 2, UTF-8\r")) << header;
  }
  const store::SessionRecord a_session = *session_of(p(), id);
  EXPECT_EQ(a_session.Marked, 0) << "unmarked once exported";
  EXPECT_DOUBLE_EQ(a_session.Fee, 15.0);
  const std::vector<CandidateRecord> a_history = history_of(p(), id);
  ASSERT_EQ(a_history.size(), 3u);

  // Folder B, the coordinator's: the file imported from the import screen.
  store::TestFolder b_folder(false);
  ASSERT_TRUE(app::create_data_folder(b_folder.path(), app::supplied_folder()).ok);
  fs::copy_file(path("950308A.KOB"), b_folder.path() + "/950308A.KOB");
  TestStation b(b_folder.path(), clock);
  b.open_all();
  frame::KOBA_INIT(b.p);
  b.term.type("950308A").keys("Enter");
  IMPORTWHAT(b.p);

  const std::optional<store::SessionRecord> b_session = session_of(b.p, id);
  ASSERT_TRUE(b_session);
  EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::Session), &a_session, &*b_session))
      << "the same session record, fees and counters included";
  EXPECT_TRUE(same_candidates(history_of(b.p, id), a_history)) << "the same history";
  for (const SessionExaminer& e : worked.examiners) {
    store::ExaminerRecord got;
    got.Call = e.record.Call;
    {
      const store::BufferBinding into(b.p.store, store::FileId::VeInfo, got);
      ASSERT_TRUE(b.p.VEINFO().get(1));
    }
    EXPECT_EQ(got.Attended, 1);
    EXPECT_EQ(got.LastSesDate, id.date);
    EXPECT_EQ(got.Notify, "N");
    // The register data the file carried.
    got.Attended = e.record.Attended;
    got.LastSesDate = e.record.LastSesDate;
    got.LastSesLetter = e.record.LastSesLetter;
    got.Notify = e.record.Notify;
    EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::VeInfo), &got, &e.record)) << e.record.Call.str();
  }
  EXPECT_EQ(b.p.VICTIMS().count(), 0) << "the import leaves the working files alone";
}

// An old-layout file (one-digit amounts), written by hand.
std::string old_file(const char* letter) {
  return std::string("!! KOBA Version 2.0    ( 4/08/95)  Exported session data file\r\n") + " 3/01/95" + letter +
         " \"Milford" + std::string(25, ' ') + "\" \"DE\" \"Milford ARC" + std::string(21, ' ') + "\" \"ARRL VEC" +
         std::string(24, ' ') + "\" \"03\" \"W3ABC \" \"N\" $5.00 $2.50   0  0" + std::string(38, ' ') + "  /  /\r\n" +
         "1\r\n" + "\"JOHN" + std::string(12, ' ') + "\" \"Q\" \"ADAMS" + std::string(15, ' ') + "\" \"    \" \"9 New Rd" +
         std::string(24, ' ') + "\" \"MILFORD" + std::string(13, ' ') + "\" \"DE\" 19963 (000)000-0000 (000)000-0000 " +
         "\"W3ABC \" \"Extra   \" 12/31/96   /  /\r\n" + "\r\n" + "1\r\n" + "001 001 \"MARY" + std::string(12, ' ') +
         "\" \" \" \"OBRIEN" + std::string(14, ' ') + "\" \"    \" \"4 Oak Ln" + std::string(24, ' ') + "\" \"Milford" +
         std::string(13, ' ') + "\" \"DE\" 19963 (000)000-0000 (000)000-0000 12/24/50 \"      \" \"None    \" " +
         "\"None    \" \"Tech    \"\r\n" + "    PYYP NNNNN YYYYNVET   /  /   $5.00 " + std::string(36 + 1 + 24, ' ') +
         "Pass    Pass\r\n" + "\r\n";
}

TEST_F(ExchangeTest, AnOldFileImportsAndATakenLetterIsAskedFor) {
  // The file says its session was purged: its candidates land in the history all the same.
  std::string file = old_file("B");
  const std::size_t flag = file.find("\"W3ABC \" \"N\"");
  ASSERT_NE(flag, std::string::npos);
  file[flag + 10] = 'Y';
  file.replace(file.find("OBRIEN"), 6, "PE\xA5" "ALE");  // code page 437, as that layout's files are: Ñ is A5
  write_file(path("950301B.KOB"), file);
  // 03/01/95 B exists: NEWID asks; Esc ends the import with nothing changed.
  p().SESSION().clear();
  p().SES.Date = day_from_ymd(1995, 3, 1);
  p().SES.Letter = "B";
  ASSERT_TRUE(p().SESSION().add());
  term().then([](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Select another Session ID"));
    EXPECT_TRUE(shows(s, "There is already a session for  3/01/95"));
    EXPECT_TRUE(shows(s, "with the session ID B"));
  });
  term().keys("Esc");
  EXPECT_FALSE(IMPORTSESS(p(), "950301B"));
  EXPECT_EQ(p().SESSION().count(), 1);
  EXPECT_EQ(p().VICTIMG().count(), 0);
  EXPECT_EQ(p().VEINFO().count(), 0);
  // With another letter it is imported under it; a letter that is no letter is refused.
  term().type("#").keys("Enter Backspace").type("C").keys("Enter");
  EXPECT_TRUE(IMPORTSESS(p(), "950301b.kob"));  // typed in small letters
  const std::optional<store::SessionRecord> s = session_of(p(), {day_from_ymd(1995, 3, 1), "C"});
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->Fee, 5.0);
  EXPECT_EQ(s->Unmerged, 0);
  EXPECT_EQ(s->CandCount, 1);
  EXPECT_EQ(s->VeCount, 1);
  EXPECT_EQ(s->HistoryDeleted, "N");
  const std::vector<CandidateRecord> h = history_of(p(), {day_from_ymd(1995, 3, 1), "C"});
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].LastName, "PEÑALE");
  EXPECT_EQ(h[0].CsceState, "Y") << "a printed certificate is kept in the history as Y";
  EXPECT_EQ(h[0].BirthDate, day_from_ymd(1950, 12, 24));
  EXPECT_EQ(p().gSesDate, 0);
}

TEST_F(ExchangeTest, ASessionLetterFromAFileMustBeALetterOrADigit) {
  write_file(path("ODD.KOB"), old_file("/"));
  term().then([](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Not a valid session ID for  3/01/95")); });
  term().type("D").keys("Enter");
  IMPORTSESS(p(), "ODD");
  EXPECT_TRUE(session_of(p(), {day_from_ymd(1995, 3, 1), "D"}));
  EXPECT_EQ(p().SESSION().count(), 1);
}

TEST_F(ExchangeTest, TheSpecialNamesGiveTheSessionADayFromToday) {
  const std::pair<const char*, int> cases[] = {{"TODAY", 0}, {"tomorrow.kob", 1}, {"Yesterda.KOB", -1}};
  for (const auto& [name, days] : cases) {
    write_file(path(std::string(name) + (std::string(name).find('.') == std::string::npos ? ".KOB" : "")), old_file("B"));
    EXPECT_TRUE(IMPORTSESS(p(), name)) << name;
    EXPECT_TRUE(session_of(p(), {kToday + days, "B"})) << name;
  }
}

TEST_F(ExchangeTest, AFileThatCannotBeReadIsToldAndChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"NOSUCH", "NOSUCH: no session file NOSUCH.KOB in"},
      {"FCC.TXT", "FCC.TXT is not a session file."},
      {"PIPE.KOB", "PIPE.KOB: a pipe or a device, not a file"},
      {"OLD.KOB", "OLD.KOB: a folder, not a file"},
  };
  write_file(path("FCC.TXT"), "!! KOBA Version 2.0    ( 4/08/95)  Generated FCC Electronic filing format\r\n");
  // Nothing ever writes to the pipe: opening it must not wait for a writer.
  const koba::testing::NamedPipe pipe(path("PIPE.KOB"));
  ASSERT_TRUE(pipe.made());
  fs::create_directory(path("OLD.KOB"));
  for (const auto& [name, message] : cases) {
    term().then([message = std::string(message)](const screen::Screen& s) { EXPECT_TRUE(shows(s, message)) << message; });
    term().keys("Esc");
    EXPECT_FALSE(IMPORTSESS(p(), name)) << name;
  }
  EXPECT_EQ(p().SESSION().count(), 0);
}

// A fee no form takes, in a file as another installation could write it: the whole file is
// refused, on the screen, naming the line and the field; nothing is stored.
TEST_F(ExchangeTest, AValueTheFormsWouldRefuseRefusesTheWholeFile) {
  SessionContents c = sample_session();
  c.candidates[1].FeePaid = -1;
  write_file(path("950408A.KOB"), session_file_bytes(c, "2.0", day_from_ymd(1995, 4, 8)));
  const std::string refusal = "950408A.KOB, line 12: Fee Paid \"-1.00\" is not an amount of $0.00 to $999.99.";
  term().then([refusal](const screen::Screen& s) {
    for (const std::string& line : notice_lines(refusal)) EXPECT_TRUE(shows(s, line)) << line;
  });
  term().keys("Esc");
  EXPECT_FALSE(IMPORTSESS(p(), "950408A"));
  EXPECT_EQ(p().SESSION().count(), 0);
  EXPECT_EQ(p().VICTIMG().count(), 0);
  EXPECT_EQ(p().VEINFO().count(), 0);
}

// The working files hold session 03/08/95 A with changes not merged (left there after its
// station declined the loss-of-data warning, or being worked on at another station); this
// station has no session current. Exporting and filing other sessions, filing that one, and
// importing must leave the working files and its unmerged count as they are.
TEST_F(ExchangeTest, TheWorkingFilesAreNeverUsedAsScratch) {
  const SessionId worked{day_from_ymd(1995, 3, 8), "A"};
  SessionContents history = sample_session();
  store_merged(p(), history);  // 04/08/95 A, in the history
  {
    store::Transaction t(p().store);
    p().SESSION().clear();
    p().SES.Date = worked.date;
    p().SES.Letter = worked.letter;
    p().SES.Unmerged = 3;
    ASSERT_TRUE(p().SESSION().add());
    for (const char* name : {"WORKING", "UNMERGED"}) {
      CandidateRecord c = testing::sample_candidate(name, "PAT", "");
      c.SesDate = worked.date;
      c.Class = c.EffClass = "None";
      c.NewClass = "Tech";
      p().HAM = c;
      ASSERT_TRUE(p().VICTIMS().add());
    }
    p().ATT.Call = "W3ABC";
    p().ATT.Class = "Extra";
    p().ATT.SesDate = worked.date;
    p().ATT.SesLetter = worked.letter;
    ASSERT_TRUE(p().ATTVE().add());
    ASSERT_EQ(t.commit(), store::Err::None);
  }
  p().gSesDate = 0;
  auto working_files = [&] {
    std::string s;
    p().VICTIMS().set_physical();
    while (p().VICTIMS().next()) s += std::string(p().HAM.LastName.trimmed()) + " ";
    return s + std::to_string(p().ATTVE().count());
  };
  const std::string before = working_files();

  term().keys("Alt-M Down Alt-M Enter");  // both sessions marked
  GENMULTFCC(p());
  const std::string filing = read_file(path(platform::format_yymmdd(kToday) + ".FCC"));
  EXPECT_NE(filing.find("|||WORKING, PAT|"), std::string::npos) << "the session in the working files, as it stands";
  EXPECT_NE(filing.find("|||DOE, JANE|"), std::string::npos) << "the history session";
  EXPECT_EQ(working_files(), before);
  EXPECT_EQ(session_of(p(), worked)->Unmerged, 3) << "filing merges nothing";
  EXPECT_EQ(session_of(p(), worked)->Marked, 0);
  EXPECT_EQ(session_of(p(), {kSampleDate, "A"})->Marked, 0);

  term().keys("Alt-M Down Alt-M Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Written to 950308A.KOB and 950408A.KOB (2 session files).")); });
  term().keys("Enter");
  EXPORTSESS(p());
  EXPECT_NE(read_file(path("950308A.KOB")).find("\"WORKING"), std::string::npos);
  EXPECT_NE(read_file(path("950408A.KOB")).find("\"DOE"), std::string::npos);
  EXPECT_EQ(working_files(), before);

  write_file(path("IN.KOB"), old_file("B"));
  IMPORTSESS(p(), "IN");
  EXPECT_TRUE(session_of(p(), {day_from_ymd(1995, 3, 1), "B"}));
  EXPECT_EQ(working_files(), before);
  EXPECT_EQ(session_of(p(), worked)->Unmerged, 3);
}

TEST_F(ExchangeTest, AnExaminerAlreadyRegisteredKeepsTheirDataAndCountsOneSessionMore) {
  {
    store::Transaction t(p().store);
    p().VEINFO().clear();
    p().VES.Call = "W3ABC";
    p().VES.Address = "77 Register Rd";
    p().VES.Attended = 4;
    p().VES.LastSesDate = day_from_ymd(1995, 6, 1);  // later than the imported session
    p().VES.LastSesLetter = "Z";
    p().VES.Notify = "Y";
    ASSERT_TRUE(p().VEINFO().add());
    ASSERT_EQ(t.commit(), store::Err::None);
  }
  write_file(path("950301B.KOB"), old_file("B"));
  IMPORTSESS(p(), "950301B");
  p().VES.Call = "W3ABC";
  ASSERT_TRUE(p().VEINFO().get(1));
  EXPECT_EQ(p().VES.Address, "77 Register Rd");
  EXPECT_EQ(p().VES.Attended, 5);
  EXPECT_EQ(p().VES.LastSesDate, day_from_ymd(1995, 6, 1));
  EXPECT_EQ(p().VES.LastSesLetter, "Z");
  EXPECT_EQ(p().VES.Notify, "Y");
}

// A seeded mutation loop over the import: damaged copies of a good file are imported, each
// under a date of its own. None may crash or hang, and each is imported whole or not at all.
TEST_F(ExchangeTest, DamagedFilesAreImportedWholeOrNotAtAll) {
  const std::string good = session_file_bytes(sample_session(), "2.0", day_from_ymd(1995, 4, 8));
  std::mt19937 random(20240417);
  const auto started = std::chrono::steady_clock::now();
  int imported = 0, refused = 0;
  for (int round = 0; round < 300 && std::chrono::steady_clock::now() - started < std::chrono::seconds(15); ++round) {
    std::string bytes = good;
    const int damages = 1 + static_cast<int>(random() % 4);
    for (int d = 0; d < damages && !bytes.empty(); ++d) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 6) {
        case 0: bytes[at] = static_cast<char>(random() % 256); break;
        case 1: bytes.erase(at, 1 + random() % 40); break;
        case 2: bytes.insert(at, std::string(1 + random() % 5, "0123456789\"\r\n $/"[random() % 17])); break;
        case 3: bytes.resize(at); break;
        case 4: bytes.insert(at, bytes.substr(at, random() % 200)); break;
        case 5: bytes.replace(at, std::min<std::size_t>(5, bytes.size() - at), "99999"); break;
      }
    }
    write_file(path("FUZZ.KOB"), bytes);
    const long sessions = p().SESSION().count(), history = p().VICTIMG().count(), examiners = p().VEINFO().count();
    const ImportFile f = read_import_file(p(), "FUZZ");
    bool done = false;
    SessionId id{day_from_ymd(2001, 1, 1) + round, "A"};
    if (f.contents) {
      const Imported r = import_session(p(), *f.contents, id, {.stop_box = false});
      ASSERT_NE(r.step.end, frame::StepEnd::Failed) << r.step.failure;
      done = r.step.written();
    }
    if (done) {
      ++imported;
      const std::optional<store::SessionRecord> s = session_of(p(), id);
      ASSERT_TRUE(s);
      EXPECT_EQ(history_of(p(), id).size(), f.contents->candidates.size()) << round;
      EXPECT_EQ(s->CandCount, static_cast<store::Short>(f.contents->candidates.size())) << round;
      EXPECT_LE(s->VeCount, 50);
      EXPECT_LE(s->Slots, 16);
      EXPECT_EQ(p().SESSION().count(), sessions + 1);
    } else {
      ++refused;
      EXPECT_EQ(p().SESSION().count(), sessions) << round;
      EXPECT_EQ(p().VICTIMG().count(), history) << round;
      EXPECT_EQ(p().VEINFO().count(), examiners) << round;
    }
  }
  EXPECT_GT(imported, 0);
  EXPECT_GT(refused, 0);
}

// The filing run of the marked sessions through the store's faults: once its file is written,
// every session in it is unmarked in one step, or every one stays marked (running it again
// finishes the work).
struct FilingCrashSafety : ExchangeTest {
  void sweep(store::testing::Fault fault) {
    SessionContents b = sample_session();
    b.session.Letter = "B";
    b.examiners.clear();
    for (CandidateRecord& c : b.candidates) c.SesLetter = "B";
    store_merged(p(), sample_session());
    store_merged(p(), b);
    for (const char* letter : {"A", "B"}) {
      ASSERT_TRUE(file_session(p(), {kSampleDate, letter}).ok);  // the counters made exact
      ASSERT_TRUE(session_of(p(), {kSampleDate, letter}));
      p().SES.Marked = 1;
      ASSERT_TRUE(p().SESSION().put());
    }
    koba::testing::sweep_whole_step(
        folder.path(), clock, fault, [](frame::TestStation& s) { (void)file_marked_sessions(s.p, {}); },
        [](frame::TestStation& s) {
          EXPECT_TRUE(fs::exists(s.p.folder + "/" + filing_file_name(kToday)));
          for (const char* letter : {"A", "B"}) EXPECT_EQ(session_of(s.p, {kSampleDate, letter})->Marked, 0) << letter;
        });
  }
};

TEST_F(FilingCrashSafety, UnmarkingTheFiledSessionsInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
TEST_F(FilingCrashSafety, UnmarkingTheFiledSessionsFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }


TEST(ExportNotices, TheFilesWrittenAreNamedTheFirstFewOfMany) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"950308A.KOB"}, "Written to 950308A.KOB (1 session file)."},
      {{"950308A.KOB", "950408A.KOB", "950408B.KOB"}, "Written to 950308A.KOB, 950408A.KOB and 950408B.KOB (3 session files)."},
      {{"A.KOB", "B.KOB", "C.KOB", "D.KOB", "E.KOB", "F.KOB"}, "Written to A.KOB, B.KOB, C.KOB, D.KOB and 2 more (6 session files)."},
  };
  for (const auto& [files, text] : cases) EXPECT_EQ(written_text(files), text);
}

// The filing data over many marked sessions: the window counts them off as the run goes, a few
// times a second on the run's own clock, and ends naming the file it wrote.
TEST(FilingProgress, TheMarkedSessionsAreCountedOffAndTheFileNamed) {
  store::TestFolder folder(false);
  ASSERT_TRUE(app::create_data_folder(folder.path(), app::supplied_folder()).ok);
  constexpr int kSessions = 40;
  platform::FakeClock setting_up;
  setting_up.set_day_time(kToday, platform::time_from_hms(9, 0));
  {
    TestStation s(folder.path(), setting_up);
    s.open_all();
    for (int i = 0; i < kSessions; ++i) {
      SessionContents c = sample_session();
      c.session.Date = kSampleDate - i;
      c.session.Marked = 1;
      for (CandidateRecord& cand : c.candidates) cand.SesDate = c.session.Date;
      c.examiners.clear();
      store_merged(s.p, c);
    }
  }
  platform::TickingClock clock(setting_up.now_ms(), 10);
  screen::VirtualTerminal term(nullptr, screen::fail_unused_script);
  platform::FakeCommandRunner runner;
  Program p({clock, term, runner, folder.path(), "kobasort", [] { return 1LL; }});
  for (int i = 0; i < store::kFileCount; ++i) ASSERT_EQ(p.store.open(static_cast<store::FileId>(i)), store::Err::None);
  frame::KOBA_INIT(p);
  const screen::Rect window = screen::centred(frame::ProgressWindow::kRows, frame::ProgressWindow::kCols);
  term.watch_row(window.row + 6);  // the count
  term.keys("Enter");              // the session list: the marked sessions are filed
  const std::string file = platform::format_yymmdd(kToday) + ".FCC";
  term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Written to " + file + " (40 sessions: 80 candidates filed,")) << sc.text(window.row + 2);
    EXPECT_TRUE(shows(sc, "40 held)."));
  });
  term.keys("Enter");
  GENMULTFCC(p);
  EXPECT_EQ(term.leftover(), "");
  EXPECT_TRUE(fs::exists(folder.path() + "/" + file));
  std::vector<int> counts;
  for (const std::string& text : term.watched()) {
    if (const auto of = text.find(" of 40 sessions"); of != std::string::npos) {
      counts.push_back(std::stoi(text.substr(text.find_first_not_of(" ║"), of)));
    }
  }
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.front(), 0);
  EXPECT_EQ(counts.back(), kSessions);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_GT(counts.size(), 3u) << "redrawn as the run goes";
  EXPECT_LT(counts.size(), static_cast<std::size_t>(kSessions)) << "not at every session";
}

}  // namespace
}  // namespace koba::exchange
