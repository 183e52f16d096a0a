/*
 * Tests the record store from the outside: field types and record layouts first, then files on
 * SQLite and PostgreSQL, then damaged or foreign files and the query plans of the browse steps.
 * Most tests build a Station, which connects to the data set, binds record buffers to files and
 * opens them; a position is then set from the key fields in a buffer, and reads fill that same
 * buffer. Two Stations on one data set, or a forked child process, play two computers sharing it.
 * Spoiled data is written with plain SQL behind the store, and time comes from a fake clock.
 */
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "store/sqlite_store.h"
#include "support/test_data_set.h"
#include "support/test_folder.h"
#include "support/store_support.h"

namespace koba::store {
namespace {

TEST(RecordLayouts, SizesOfTheNineRecords) {
  // The candidates' 281 bytes of the first layout, and the FRN (10) and e-mail address (64)
  // added after it.
  const std::pair<FileId, std::size_t> sizes[] = {
      {FileId::Defaults, 318}, {FileId::ElemStat, 8}, {FileId::VecList, 33},
      {FileId::Location, 26},  {FileId::Session, 809}, {FileId::Victims, 355},
      {FileId::Victimg, 355},  {FileId::AttVe, 19},    {FileId::VeInfo, 143},
  };
  for (const auto& [id, size] : sizes) EXPECT_EQ(layout_of(id).record_size(), size) << layout_of(id).file;
  // The same candidates' record without its added fields: 281 + 10 + 64 = 355, the size expected
  // above for both files. A field added later must leave the 281 alone, because that figure
  // describes files already written.
  for (const FileId id : {FileId::Victims, FileId::Victimg}) {
    EXPECT_EQ(layout_of(id).first_layout().record_size(), 281u) << layout_of(id).file;
  }
  EXPECT_FALSE(layout_of(FileId::Session).has_added_fields()) << "the session file keeps its layout";
  EXPECT_TRUE(layout_of(FileId::Victims).has_memo());
  EXPECT_TRUE(layout_of(FileId::VeInfo).has_memo());
  EXPECT_FALSE(layout_of(FileId::Session).has_memo());
}

// A counter stops at the ends of its field, for every width a record's counters have.
TEST(RecordLayouts, ACounterStopsAtTheEndsOfItsField) {
  // One below the top, so the first add reaches 32767 and the second has to stop there instead of
  // wrapping to -32768.
  Short s = 32766;
  add_to_counter(s, 1);
  add_to_counter(s, 1);
  EXPECT_EQ(s, 32767);
  // The sum must be formed in a type wider than the field: 32767 - 70000 = -37233, which is below
  // -32768 and so stops at it.
  add_to_counter(s, -70000);
  EXPECT_EQ(s, -32768);
  Long l = 2147483647;
  add_to_counter(l, 1);
  EXPECT_EQ(l, 2147483647);
  Byte b = 1;
  // A Byte has no negative values: 1 - 2 stops at 0 and does not wrap to 255. The next add, 0 +
  // 300, stops at 255 rather than keeping the low eight bits, 44.
  add_to_counter(b, -2);
  EXPECT_EQ(b, 0);
  add_to_counter(b, 300);
  EXPECT_EQ(b, 255);
  add_to_counter(s, 5);
  EXPECT_EQ(s, -32763) << "a counter at an end still moves back";
}

TEST(Str, PaddedSemantics) {
  Str<8> pass = "Pass";
  // The text is kept at its full width, blanks included, while comparing ignores whether the other
  // side brought its blanks along. Text beyond the width is cut, so Str<4> keeps "Pass" of
  // "Passing", yet comparing does not cut: "Pass" and "Passing" differ.
  EXPECT_EQ(pass.view(), "Pass    ");
  EXPECT_TRUE(pass == "Pass    ");
  EXPECT_TRUE(pass == "Pass");
  EXPECT_FALSE(pass == "Passing");
  EXPECT_EQ(Str<4>("Passing").view(), "Pass");
  EXPECT_TRUE(Str<3>().blank());
  // The shorter text counts as padded: its third character is a blank (20 hex), which lies just
  // below "!" (21 hex).
  EXPECT_LT(Str<4>("ab"), Str<4>("ab!"));
}

TEST(Str, HoldsNCharactersWhateverTheirBytes) {
  struct Case {
    std::string_view assigned, padded;
  } cases[] = {
      {"Muñoz", "Muñoz   "},     {"Łukasz Żółć", "Łukasz Ż"}, {"O'Brien-Peña", "O'Brien-"},
      {"漢字😀", "漢字😀     "},   {"M\xDCLLER", "MÜLLER  "},   {"Cut \xC3", "Cut Ã   "},  // Latin-1 bytes
  };
  // Width is counted in characters, not bytes: the two Chinese characters and the emoji are three
  // characters, so five blanks follow. Bytes that do not form UTF-8 are read as Latin-1, so DC
  // becomes Ü, and a lone C3 at the end becomes Ã instead of being dropped or joined with the
  // padding.
  for (const Case& c : cases) {
    const Str<8> s = c.assigned;
    EXPECT_EQ(s.view(), c.padded) << c.assigned;
    EXPECT_EQ(s, c.padded) << c.assigned;
  }
  // One text, one image: records compare and copy as bytes.
  const Str<8> a = "Müller", b(std::string("Müller      "));
  // The second text has twelve characters and is cut to eight, the first has six and is padded to
  // eight. The whole object is compared, so bytes left unused behind the text must be the same in
  // both as well.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  Str<8> c = "Müller";
  // The source is a view into the bytes being overwritten, so the assignment must not clear or pad
  // its target before it has finished reading.
  c = c.view().substr(1);  // a part of itself
  EXPECT_EQ(c.trimmed(), "üller");
  EXPECT_LT(Str<8>("Muñoz"), Str<8>("Muñozz"));
}

// One station: a store on a data set with its buffers.
struct Station {
  platform::FakeClock& clock;
  std::unique_ptr<Store> store;
  // Refers to *store, and members are initialised in the order of their declaration, so this one
  // has to stay below store.
  Store& db;
  SessionRecord SES;
  CandidateRecord HAM, VIC;
  LocationRecord LOC;
  ExaminerRecord VES;
  AttendRecord ATT;
  Station(const TestDataSet& data, platform::FakeClock& c) : clock(c), store(data.connect(c)), db(*store) {
    // ASSERT macros return from the function and cannot be used in a constructor. A failed
    // connection or open is therefore reported here, but the test's body still runs on.
    EXPECT_EQ(db.error(), Err::None);
    // Binding ties a file to one of the buffers above: add() and put() take the record from it,
    // and reads and set() use it too. Six of the nine files are bound and opened; a test that
    // needs another must do both itself.
    db.bind(FileId::Session, SES);
    db.bind(FileId::Victims, HAM);
    db.bind(FileId::Victimg, VIC);
    db.bind(FileId::Location, LOC);
    db.bind(FileId::VeInfo, VES);
    db.bind(FileId::AttVe, ATT);
    for (FileId id : {FileId::Session, FileId::Victims, FileId::Victimg, FileId::Location, FileId::VeInfo,
                      FileId::AttVe}) {
      EXPECT_EQ(db.open(id), Err::None) << layout_of(id).file;
    }
  }
  RecordFile& loc() { return db.file(FileId::Location); }
  RecordFile& ses() { return db.file(FileId::Session); }
  RecordFile& ham() { return db.file(FileId::Victims); }
  void add_place(const char* city, const char* state, Long zip) {
    LOC.City = city;
    LOC.State = state;
    LOC.Zip = zip;
    // A failed ASSERT leaves this helper alone, not the test that called it, which goes on with
    // the record missing. After a success LOC still holds the place just added.
    ASSERT_TRUE(loc().add()) << loc().error_text();
  }
  // The cities read forward from the current position.
  std::string cities_forward() {
    // Each name is cut at its trimmed length to lose the padding, so a blank city adds just a
    // comma. The run ends with the file at its end and overwrites LOC on the way, so a caller must
    // fill the key fields again before the next set().
    std::string out;
    while (loc().next()) out += LOC.City.str().substr(0, LOC.City.trimmed().size()) + ",";
    return out;
  }
};

// The tests every backend must pass.
struct StoreTest : BothBackends {
  void SetUp() override {
    // Skipping in SetUp keeps the test's body from running at all, so no Station tries to connect
    // to a server that is not there.
    if (data.unavailable()) GTEST_SKIP() << testing::PgServer::shared().why();
  }
};
// Each TEST_P of this fixture runs once per backend. What differs between the two must be chosen
// inside the test by GetParam() or data.backend().
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backend_name);

// The SQLite store's own files.
struct SqliteFilesTest : ::testing::Test {
  TestFolder folder;
  platform::FakeClock clock{1'000'000'000'000};
};

TEST_P(StoreTest, KeysInOrderNamesWithoutRegardToCase) {
  Station s(data, clock);
  s.add_place("boston", "MA", 2101);
  s.add_place("Albany", "NY", 12201);
  s.add_place("Boston", "MA", 2101);
  s.add_place("", "", 0);
  s.add_place("albany", "GA", 31701);
  // A blank city is the lowest value of key 2, so the position lies before every record and the
  // run takes in record 4, whose city is blank.
  s.LOC.City = "";
  s.loc().set(2);
  // Blank values first; equal names (without regard to case) by record number.
  EXPECT_EQ(s.cities_forward(), ",Albany,albany,boston,Boston,");
  // Key 1 goes by the zip code. Records 1 and 3 both have 2101, and the lower record number comes
  // first.
  s.LOC.Zip = 2101;
  s.loc().set(1);
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "boston");
  s.LOC.City = "BOSTON";
  // The exact read ignores case as well: of the two Bostons it finds record 1, and the buffer then
  // shows the spelling stored there, not the one searched for.
  ASSERT_TRUE(s.loc().get(2));
  EXPECT_EQ(s.LOC.City.trimmed(), "boston");
  EXPECT_EQ(s.loc().recno(), 1);
}

TEST_P(StoreTest, PositionAmongEqualsAndBothEnds) {
  Station s(data, clock);
  EXPECT_TRUE(s.loc().eof()) << "an empty file is at its end at once";
  EXPECT_FALSE(s.loc().next());
  EXPECT_EQ(s.loc().error(), Err::NotAvailable);
  for (const char* c : {"Dover", "Dover", "Dover", "Erie"}) s.add_place(c, "DE", 19901);
  s.LOC.City = "Dover";
  s.loc().set(2, 2);  // at record 2 among the three Dovers
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.loc().recno(), 2);
  // Set again, since the read above moved the position past record 2. A position given with a
  // record number lies at that record for both directions: next() and previous() each return
  // record 2 first.
  s.loc().set(2, 2);
  ASSERT_TRUE(s.loc().previous());
  EXPECT_EQ(s.loc().recno(), 2);
  ASSERT_TRUE(s.loc().previous());
  EXPECT_EQ(s.loc().recno(), 1);
  // Record 1 is the first in key order, so having read it backward puts the file at its beginning
  // and a further previous() finds nothing.
  EXPECT_TRUE(s.loc().bof());
  EXPECT_FALSE(s.loc().previous());

  // The counterpart of starting from a blank value: the buffer is filled with the highest values,
  // so set(2) lies behind the last record and previous() returns it.
  clear_record(s.loc().layout(), &s.LOC, Fill::Highest);
  s.loc().set(2);
  ASSERT_TRUE(s.loc().previous());
  EXPECT_EQ(s.LOC.City.trimmed(), "Erie");
  // The end depends on which record was read last, not on the direction: Erie is the last in key
  // order, so the file is at its end although it was reached backward. Reading record 3, the last
  // Dover, takes it off the end again.
  EXPECT_TRUE(s.loc().eof());
  ASSERT_TRUE(s.loc().previous());
  EXPECT_EQ(s.loc().recno(), 3);
  EXPECT_FALSE(s.loc().eof());
  ASSERT_TRUE(s.loc().next());
  EXPECT_TRUE(s.loc().eof()) << "the last record has been read";
  EXPECT_FALSE(s.loc().next());
}

TEST_P(StoreTest, SkipCountAndPhysicalOrder) {
  Station s(data, clock);
  // Added in falling order, so that key order and record order are opposites: A is record 5 and E
  // is record 1. A test that mixed up the two orders would fail.
  for (const char* c : {"E", "D", "C", "B", "A"}) s.add_place(c, "", 0);
  EXPECT_EQ(s.loc().count(), 5);
  s.LOC.City = "";
  s.loc().set(2);
  s.loc().skip(2);  // past A and B
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "C");
  s.loc().skip(-2);  // back over C and B
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "B");
  // A skip beyond either end stops there and is no error in itself: next() then fails, and
  // previous() returns the last record. The skip of -10 below does the same at the beginning.
  s.loc().skip(10);
  EXPECT_FALSE(s.loc().next());
  ASSERT_TRUE(s.loc().previous());
  EXPECT_EQ(s.LOC.City.trimmed(), "E");
  s.loc().skip(-10);
  EXPECT_FALSE(s.loc().previous());
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "A");

  s.loc().set_physical();
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "E");
  EXPECT_EQ(s.loc().recno(), 1);
  ASSERT_TRUE(s.loc().get_recno(4));
  EXPECT_EQ(s.LOC.City.trimmed(), "B");
  EXPECT_FALSE(s.loc().get_recno(99));
  EXPECT_EQ(s.loc().error(), Err::RecordNotFound);
  EXPECT_EQ(s.loc().error_text(), "RECORD NOT FOUND");

  // The failed read of record 99 has not taken away the current record, so erase() still has one
  // to work on and the count goes from 5 to 4.
  ASSERT_TRUE(s.loc().erase());
  EXPECT_EQ(s.loc().count(), 4);
  ASSERT_TRUE(s.loc().erase_all());
  EXPECT_EQ(s.loc().count(), 0);
}

TEST_P(StoreTest, ARunGivenAHintReadsTheSameRecordsWhateverTheHint) {
  Station s(data, clock);
  std::string all;
  // Added from C39 down to C00, so reading in key order runs against the record numbers.
  for (int i = 39; i >= 0; --i) s.add_place(fmt::format("C{:02}", i).c_str(), "", 0);
  for (int i = 0; i < 40; ++i) all += fmt::format("C{:02},", i);
  // There are 40 records, so 39, 40 and 41 lie around the exact length of the run. Zero, a
  // negative number and one far too large must also change nothing but, at most, the speed.
  for (const long hint : {0L, 1L, 10L, 39L, 40L, 41L, 100000L, -5L}) {
    SCOPED_TRACE(hint);
    s.LOC.City = "";
    s.loc().set(2);
    s.loc().expect(hint);
    EXPECT_EQ(s.cities_forward(), all);
    EXPECT_TRUE(s.loc().eof());
    // A run that stops early and turns back, and one that a write breaks off.
    s.LOC.City = "C10";
    s.loc().set(2);
    s.loc().expect(hint);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.loc().next());
    EXPECT_EQ(s.LOC.City.trimmed(), "C14");
    // Rows may have been read ahead beyond C14 by now, but the step back is counted from the
    // record last handed out, not from the last one fetched.
    ASSERT_TRUE(s.loc().previous());
    EXPECT_EQ(s.LOC.City.trimmed(), "C13");
    ASSERT_TRUE(s.loc().next());
    // The current record is C14 again. The write falls in the middle of the run, which must still
    // go on to C15; its blank State shows that the buffer was filled from C15 and did not keep the
    // XX typed for C14.
    s.LOC.State = "XX";
    ASSERT_TRUE(s.loc().put());
    ASSERT_TRUE(s.loc().next());
    EXPECT_EQ(s.LOC.City.trimmed(), "C15");
    EXPECT_EQ(s.LOC.State.trimmed(), "");
  }
}

TEST_P(StoreTest, UniqueKeysAndTheDuplicateTest) {
  Station s(data, clock);
  s.ses().clear();
  s.SES.Date = 71000;
  s.SES.Letter = "A";
  ASSERT_TRUE(s.ses().add());
  const RecNo a = s.ses().recno();
  s.SES.Letter = "B";
  ASSERT_TRUE(s.ses().add());
  // The same date and letter again is refused with the store's text, nothing written.
  s.SES.Letter = "A";
  // The second argument is the record left out of the comparison. 0 leaves none out, as suits a
  // record not yet added; with the record's own number, as below, its own key does not count
  // against it.
  EXPECT_EQ(s.ses().duplicate(1, 0), Duplicate::Yes);
  EXPECT_FALSE(s.ses().add());
  EXPECT_EQ(s.ses().error(), Err::DuplicateKey);
  EXPECT_EQ(s.ses().error_text(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(s.db.last_error(), Err::DuplicateKey);
  EXPECT_EQ(s.ses().count(), 2);
  // A record is no duplicate of itself.
  EXPECT_EQ(s.ses().duplicate(1, a), Duplicate::No);
  ASSERT_TRUE(s.ses().get(1));
  // The buffer holds the first record, and changing its letter to B makes it collide with the
  // second. put() must refuse this just as add() does.
  s.SES.Letter = "B";
  EXPECT_EQ(s.ses().duplicate_any(s.ses().recno()), Duplicate::Yes);
  EXPECT_FALSE(s.ses().put());
  EXPECT_EQ(s.ses().error(), Err::DuplicateKey);
  // Keys that allow duplicates: two candidates with one call sign.
  s.ham().clear();
  s.HAM.Call = "W1AW";
  ASSERT_TRUE(s.ham().add());
  ASSERT_TRUE(s.ham().add());
  // Asks about every key of the file. None of the candidates' keys is unique, so even two records
  // added from one unchanged buffer are no duplicates.
  EXPECT_EQ(s.ham().duplicate_any(0), Duplicate::No);
  EXPECT_EQ(s.ham().count(), 2);
  // Get by a key value that is not there.
  s.SES.Date = 1;
  EXPECT_FALSE(s.ses().get(1));
  EXPECT_EQ(s.ses().error(), Err::RecordNotFound);
}

TEST_P(StoreTest, MemosTravelWithTheirRecords) {
  Station s(data, clock);
  s.ham().clear();
  s.HAM.SesDate = 71000;
  s.HAM.SesLetter = "A";
  s.HAM.LastName = "SMITH";
  s.HAM.Elements[3] = "Pass";
  s.HAM.FeePaid = 6.35;
  // Ten digits go beyond 32 bits (4294967295 at most), so a backend that narrowed the number would
  // lose it here.
  s.HAM.DayPhone = 6175551234LL;
  s.HAM.Notes = "4C=\"SMITH JOHN\"";
  ASSERT_TRUE(s.ham().add());
  const CandidateRecord written = s.HAM;
  s.ham().clear();
  EXPECT_TRUE(s.HAM.Notes.blank()) << "clearing the buffer clears its memo";
  ASSERT_TRUE(s.ham().get_recno(1));
  EXPECT_TRUE(same_record(s.ham().layout(), &written, &s.HAM));
  // Whole-record copy to the history and back keeps every field, the memo included.
  s.VIC = s.HAM;
  ASSERT_TRUE(s.db.file(FileId::Victimg).add());
  // Cleared before the read, so that a field the read failed to fill could not pass with the value
  // left from the assignment.
  clear_record(layout_of(FileId::Victimg), &s.VIC);
  ASSERT_TRUE(s.db.file(FileId::Victimg).get_recno(1));
  EXPECT_TRUE(same_record(layout_of(FileId::Victimg), &written, &s.VIC));
  EXPECT_EQ(s.VIC.Notes.trimmed(), "4C=\"SMITH JOHN\"");
  // Changing only the memo is a change of the record.
  s.VIC.Notes = "other";
  EXPECT_FALSE(same_record(layout_of(FileId::Victimg), &written, &s.VIC));
}

TEST_P(StoreTest, NamesAsTypedComeBackAsTypedInTheirKeysOrder) {
  Station s(data, clock);
  for (const char* name : {"Łukasz", "Muñoz", "O'Brien-Peña", "Müller", "MUÑOZ"}) {
    s.ham().clear();
    s.HAM.SesDate = 71000;
    s.HAM.SesLetter = "A";
    s.HAM.LastName = name;
    s.HAM.FirstName = "José";
    s.HAM.Address = "Hauptstraße 5";
    s.HAM.City = "Łódź";
    s.HAM.Notes = "4C=\"Muñoz, José\" 漢字";
    ASSERT_TRUE(s.ham().add()) << name;
  }
  // The name key folds only the ASCII letters; the others order by their codes.
  s.ham().clear();
  // After clear() the key fields are blank, so the run starts before the first name. With ASCII
  // letters folded, MUÑOZ and Muñoz differ only in Ñ (U+00D1) and ñ (U+00F1), so the capitals come
  // first; ü (U+00FC) sorts after the plain u of both, and Ł (U+0141) after every ASCII letter.
  s.ham().set(1);
  std::string order;
  while (s.ham().next()) order += std::string(s.HAM.LastName.trimmed()) + ",";
  EXPECT_EQ(order, "MUÑOZ,Muñoz,Müller,O'Brien-Peña,Łukasz,");
  s.HAM.LastName = "Łukasz";
  ASSERT_TRUE(s.ham().get(1));
  EXPECT_EQ(s.ham().recno(), 1);
  EXPECT_EQ(s.HAM.FirstName.trimmed(), "José");
  EXPECT_EQ(s.HAM.Address.trimmed(), "Hauptstraße 5");
  EXPECT_EQ(s.HAM.City.trimmed(), "Łódź");
  EXPECT_EQ(s.HAM.Notes.trimmed(), "4C=\"Muñoz, José\" 漢字");
  // Stored as UTF-8, so that any other tool reads the names (Ł is C5 81).
  EXPECT_EQ(data.query(FileId::Victims, GetParam() == Backend::Sqlite
                                            ? "SELECT hex(LastName) FROM HAM WHERE recno = 1"
                                            : "SELECT upper(encode(convert_to(lastname, 'UTF8'), 'hex')) FROM " +
                                                  data.table(FileId::Victims) + " WHERE recno = 1"),
            "C581756B61737A");
}

TEST_P(StoreTest, ARecordOfItsOwnLeavesTheBufferTheFileHadAlone) {
  Station s(data, clock);
  s.add_place("Dover", "DE", 19901);
  s.add_place("Erie", "PA", 16501);
  s.add_place("Troy", "NY", 12180);
  s.LOC.City = "Kept";
  {
    OwnRecord<LocationRecord> own(s.db, FileId::Location);
    own.record.City = "Erie";
    // A hold is asked for first and taken by the read that follows. put() writes the record and
    // gives the hold back, so no release() is needed.
    own.file.hold(Wait::No);
    ASSERT_TRUE(own.file.get(2));
    EXPECT_EQ(own.record.Zip, 16501);
    own.record.Zip = 16502;
    ASSERT_TRUE(own.file.put()) << own.file.error_text();
    EXPECT_FALSE(s.db.holding()) << "the write released the hold taken through the record";
    {
      // An inner binding ends first and gives the file back to the outer one.
      OwnRecord<LocationRecord> inner(s.db, FileId::Location);
      ASSERT_TRUE(inner.file.get_recno(3));
      EXPECT_EQ(inner.record.City.trimmed(), "Troy");
    }
    // Lands in own.record again, which shows that the end of the inner binding restored the outer
    // one and not the Station's LOC.
    ASSERT_TRUE(own.file.get_recno(1));
    EXPECT_EQ(own.record.City.trimmed(), "Dover");
    // The position is the file's: a run started through the record goes on into the buffer
    // bound next, rows read ahead included.
    own.record.City = "Dover";
    // s.loc() and own.file are the same file, so the position is taken from the buffer bound now,
    // own.record, and not from LOC.
    s.loc().set(2);
    s.loc().expect(3);
    ASSERT_TRUE(s.loc().next());
    EXPECT_EQ(own.record.City.trimmed(), "Dover");
  }
  EXPECT_EQ(s.LOC.City.trimmed(), "Kept");
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "Erie");
  EXPECT_EQ(s.LOC.Zip, 16502) << "written from the record of its own";
  SessionRecord wrong;
  // A buffer of another record type is refused by an exception from the constructor. No destructor
  // runs for an object whose constructor threw, so the check has to come before the file is bound
  // to the new buffer; nothing would bind it back.
  EXPECT_THROW(BufferBinding(s.db, FileId::Location, wrong), std::logic_error);
  ASSERT_TRUE(s.loc().next());
  EXPECT_EQ(s.LOC.City.trimmed(), "Troy") << "a refused binding leaves the file bound as it was";
}

TEST_P(StoreTest, TwoStationsHoldsLocksAndWrites) {
  Station a(data, clock), b(data, clock);
  a.add_place("Dover", "DE", 19901);
  // A write from one station is seen by the other.
  b.LOC.City = "Dover";
  ASSERT_TRUE(b.loc().get(2));
  EXPECT_EQ(b.LOC.Zip, 19901);

  // hold() takes nothing by itself; the next read takes the hold on the record it returns. With
  // Wait::No that read fails at once when another station holds the record.
  a.loc().hold();
  ASSERT_TRUE(a.loc().get_recno(1));
  b.loc().hold(Wait::No);
  EXPECT_FALSE(b.loc().get_recno(1)) << "refused while held";
  EXPECT_EQ(b.loc().error(), Err::HeldByOther);
  a.loc().release();
  b.loc().hold(Wait::No);
  EXPECT_TRUE(b.loc().get_recno(1)) << "taken once released";
  // B keeps its hold too long: after the time-out A takes it over as stale.
  a.loc().hold(Wait::No);
  EXPECT_FALSE(a.loc().get_recno(1));
  // Just beyond the time-out of about 33 seconds, counted from B's hold taken at the clock's
  // earlier time.
  clock.advance_ms(34'000);
  a.loc().hold(Wait::No);
  EXPECT_TRUE(a.loc().get_recno(1)) << "a hold older than the time-out is stale";
  // Waiting: B waits for A's hold until it goes stale, about 33 seconds.
  const auto before = clock.now_ms();
  b.loc().hold(Wait::Yes);
  EXPECT_TRUE(b.loc().get_recno(1));
  EXPECT_GE(clock.now_ms() - before, 32'000);
  EXPECT_LE(clock.now_ms() - before, 34'000);
  b.loc().release();

  // A file lock keeps other stations from locking and holding.
  ASSERT_TRUE(a.loc().lock());
  EXPECT_FALSE(b.loc().lock(Wait::No));
  EXPECT_EQ(b.loc().error(), Err::LockedByOther);
  b.loc().hold(Wait::No);
  EXPECT_FALSE(b.loc().get_recno(1));
  a.loc().unlock();
  EXPECT_TRUE(b.loc().lock(Wait::No));
  b.loc().unlock();
}

TEST_P(StoreTest, HoldsOfAStationThatEndedWithoutClosingAreCleared) {
  int ready[2];
  // The byte sent through the pipe tells this process that the child has the hold, or has failed
  // to get it; without it the checks could run too early.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    platform::FakeClock c{clock.now_ms()};
    auto* s = new Station(data, c);  // never closed: the process just ends
    s->add_place("Dover", "DE", 19901);
    s->loc().hold();
    const bool held = s->loc().get_recno(1);
    const char byte = held ? 'h' : 'x';
    (void)!write(ready[1], &byte, 1);
    // _exit ends the process without running destructors, so the station stays registered and its
    // hold stays in place, and the child does not clean up the data set it shares with its parent.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  int status = 0;
  // A station on this machine counts as running while its process does, and an ended child keeps
  // its process number until it is waited for. Station b must therefore connect after this, or the
  // hold could still seem to belong to a running station.
  waitpid(child, &status, 0);
  data.wait_for_connections(0);
  Station b(data, clock);
  EXPECT_TRUE(b.db.previous_run_unclean());
  b.loc().hold(Wait::No);
  EXPECT_TRUE(b.loc().get_recno(1)) << "the ended station's hold was cleared";
  close(ready[0]);
  close(ready[1]);
}

TEST_P(StoreTest, TwoProcessesHoldTheSameRecord) {
  {
    // Closed again before the fork: an open SQLite connection must not be carried into a child
    // process. Parent and child each connect afterwards on their own.
    Station s(data, clock);
    s.add_place("Dover", "DE", 19901);
  }
  // Two pipes, one for each direction: the child reports its hold through ready, then keeps it
  // until the parent writes to done.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    platform::FakeClock c{clock.now_ms()};
    {
      Station s(data, c);
      s.loc().hold();
      const char byte = s.loc().get_recno(1) ? 'h' : 'x';
      (void)!write(ready[1], &byte, 1);
      char go;
      (void)!read(done[0], &go, 1);
      // The inner block ends before _exit, so this station closes in the ordinary way, unlike the
      // one in the test before.
      s.loc().release();
    }
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  Station b(data, clock);
  b.loc().hold(Wait::No);
  EXPECT_FALSE(b.loc().get_recno(1));
  EXPECT_EQ(b.loc().error(), Err::HeldByOther);
  (void)!write(done[1], "g", 1);
  int status = 0;
  // The child releases its hold before it ends, so after this wait the record is surely free and
  // Wait::No is enough.
  waitpid(child, &status, 0);
  b.loc().hold(Wait::No);
  EXPECT_TRUE(b.loc().get_recno(1));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_P(StoreTest, TransactionsCommitWhollyOrRollBack) {
  Station s(data, clock);
  {
    // The two adds go to two different files, so the counts below show that the rollback reaches
    // every file the transaction touched.
    Transaction t(s.db);
    ASSERT_TRUE(t.ok());
    s.add_place("Dover", "DE", 19901);
    s.ham().clear();
    ASSERT_TRUE(s.ham().add());
    // rolled back when it goes out of scope uncommitted
  }
  EXPECT_EQ(s.loc().count(), 0);
  EXPECT_EQ(s.ham().count(), 0);
  {
    Transaction t(s.db);
    s.add_place("Dover", "DE", 19901);
    ASSERT_TRUE(s.ham().add());
    EXPECT_EQ(t.commit(), Err::None);
  }
  EXPECT_EQ(s.loc().count(), 1);
  EXPECT_EQ(s.ham().count(), 1);
}

// Plain SQL for each backend, behind the store's back.
struct BackendSql {
  const char* sqlite;
  const char* postgres;
  [[nodiscard]] const char* for_backend(Backend b) const { return b == Backend::Sqlite ? sqlite : postgres; }
};

TEST_P(StoreTest, TheRecordCountIsKeptWithTheFile) {
  Station s(data, clock), other(data, clock);
  for (const char* c : {"Dover", "Erie", "Albany"}) s.add_place(c, "NY", 0);
  {
    Transaction t(s.db);
    // Traced: three places and Utica make 4, erasing Dover makes 3, and Rome makes 4 again. The
    // other station keeps reading 3, before the rollback and after it.
    s.add_place("Utica", "NY", 0);
    ASSERT_TRUE(s.loc().get_recno(1));
    ASSERT_TRUE(s.loc().erase());
    s.add_place("Rome", "NY", 0);
    EXPECT_EQ(s.loc().count(), 4) << "a transaction counts its own changes";
    EXPECT_EQ(other.loc().count(), 3) << "another station counts what is committed";
  }
  EXPECT_EQ(s.loc().count(), 3) << "rolled back";
  {
    Transaction t(s.db);
    ASSERT_TRUE(s.loc().erase_all());
    s.add_place("Troy", "NY", 0);
    EXPECT_EQ(s.loc().count(), 1);
    ASSERT_EQ(t.commit(), Err::None);
  }
  EXPECT_EQ(other.loc().count(), 1);

  // The count is the one kept, not the records counted: one spoiled behind the store's back is
  // what every station reads, until a full check finds it and the pack mends it.
  const BackendSql spoil{"UPDATE LOC_COUNT SET records = 99", "UPDATE koba_counts SET records = 99 WHERE file = 'location'"};
  ASSERT_EQ(data.run_sql(FileId::Location, spoil.for_backend(GetParam())), "");
  EXPECT_EQ(other.loc().count(), 99);
  {
    // A third connection, closed at the end of this block. The full check compares the kept 99
    // with the records themselves, of which there is one, Troy; pack() reports the wrong figure it
    // replaced.
    auto sorter = data.connect(clock);
    EXPECT_EQ(sorter->check_fully(FileId::Location), Err::KeyFileMustBeRebuilt);
    const PackResult r = sorter->pack(FileId::Location);
    EXPECT_EQ(r.error, Err::None);
    EXPECT_EQ(r.count_mended_from, 99);
    EXPECT_EQ(sorter->check_fully(FileId::Location), Err::None);
  }
  EXPECT_EQ(other.loc().count(), 1);

  // A file that keeps no count (made by an earlier version) is counted, and given one that the
  // next writes keep.
  const BackendSql none{"DROP TRIGGER LOC_ADDED; DROP TRIGGER LOC_DELETED; DROP TABLE LOC_COUNT",
                        "DELETE FROM koba_counts WHERE file = 'location'"};
  ASSERT_EQ(data.run_sql(FileId::Location, none.for_backend(GetParam())), "");
  // Troy is the one record, found by counting. After Ithaca is added the kept count must read 2,
  // both through the other station and straight from the table.
  EXPECT_EQ(s.loc().count(), 1);
  s.add_place("Ithaca", "NY", 0);
  EXPECT_EQ(other.loc().count(), 2);
  const BackendSql kept{"SELECT records FROM LOC_COUNT", "SELECT records FROM koba_counts WHERE file = 'location'"};
  EXPECT_EQ(data.query(FileId::Location, kept.for_backend(GetParam())), "2");
}

// ---- bad files ----

std::string slurp(const std::string& path) {
  // Read as binary, so that bytes are compared exactly as they lie on the disk. A path that cannot
  // be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_P(StoreTest, MissingFileIsNotCreated) {
  const bool sqlite = data.backend() == Backend::Sqlite;
  if (sqlite) {
    std::filesystem::remove(data.folder() + "/DEFAULTS.DAT");
  } else {
    ASSERT_EQ(data.run_sql(FileId::Defaults, "DROP TABLE defaults"), "");
  }
  // Connects after the file or table is gone, so the open below meets it missing from the start.
  auto db = data.connect(clock);
  DefaultsRecord def;
  db->bind(FileId::Defaults, def);
  EXPECT_EQ(db->open(FileId::Defaults), Err::FileNotFound);
  EXPECT_EQ(error_text(Err::FileNotFound), "FILE NOT FOUND");
  if (sqlite) {
    // SQLite by default makes a database that is missing when it is opened. An empty file left
    // here would hide the loss from the next start.
    EXPECT_FALSE(std::filesystem::exists(data.folder() + "/DEFAULTS.DAT"));
  } else {
    EXPECT_EQ(data.query(FileId::Defaults, "SELECT to_regclass('defaults') IS NULL"), "t");
  }
}

TEST_P(StoreTest, AFileOfAnotherLayoutIsRefusedAndLeftUnchanged) {
  // The examiners-at-session file made with the places' records.
  if (data.backend() == Backend::Sqlite) {
    // The copy is a sound database, so opening it as a database succeeds; what has to be noticed
    // is that the table inside is not the one this file should have.
    std::filesystem::copy_file(data.folder() + "/LOCATION.DAT", data.folder() + "/ATTVE.DAT",
                               std::filesystem::copy_options::overwrite_existing);
  } else {
    ASSERT_EQ(data.run_sql(FileId::AttVe, "DROP TABLE attve; CREATE TABLE attve (LIKE location INCLUDING ALL)"), "");
  }
  auto db = data.connect(clock);
  AttendRecord att;
  db->bind(FileId::AttVe, att);
  EXPECT_EQ(db->open(FileId::AttVe), Err::WrongLayout);
  EXPECT_EQ(error_text(Err::WrongLayout), "DATA FILE HAS A DIFFERENT RECORD LAYOUT");
}

TEST_F(SqliteFilesTest, AFileThatIsNotADatabaseIsRefusedAndLeftUnchanged) {
  {
    std::ofstream out(folder.file(FileId::Session), std::ios::binary | std::ios::trunc);
    out << "This is a text file, not a data file.\r\n";
  }
  const std::string before = slurp(folder.file(FileId::Session));
  // Names the SQLite store directly, since a file that is no database can occur only with this
  // backend.
  SqliteStore db(folder.path(), clock);
  SessionRecord ses;
  db.bind(FileId::Session, ses);
  const Err e = db.open(FileId::Session);
  EXPECT_EQ(e, Err::NotADataFile);
  EXPECT_EQ(error_text(e), "NOT A DATA FILE");
  // Compared byte for byte: the refusal must leave a file that belongs to something else as it
  // was, its line ending included.
  EXPECT_EQ(slurp(folder.file(FileId::Session)), before);
}

TEST_P(StoreTest, DamagedOrMissingKeysAreRebuilt) {
  {
    Station s(data, clock);
    s.add_place("Dover", "DE", 19901);
    s.add_place("Albany", "NY", 12201);
  }
  // A key whose definition no longer matches its records, and a missing key in another file.
  const BackendSql redefine{
      "PRAGMA writable_schema=ON;"
      "UPDATE sqlite_master SET sql = replace(sql, '(\"City\")', '(\"State\")') WHERE name = 'LOC_KEY2';",
      "DROP INDEX location_key2; CREATE INDEX location_key2 ON location (state, recno);"};
  const BackendSql drop{"DROP INDEX VES_KEY2;", "DROP INDEX veinfo_key2;"};
  // On SQLite only the stored text of the definition changes, while the index keeps its entries in
  // order of City. On PostgreSQL an index of the right name is made on the wrong column. In both
  // cases looking for the key by name alone would find nothing amiss.
  ASSERT_EQ(data.run_sql(FileId::Location, redefine.for_backend(GetParam())), "");
  ASSERT_EQ(data.run_sql(FileId::VeInfo, drop.for_backend(GetParam())), "");
  auto store = data.connect(clock);
  Store& db = *store;
  LocationRecord loc;
  ExaminerRecord ves;
  db.bind(FileId::Location, loc);
  db.bind(FileId::VeInfo, ves);
  EXPECT_EQ(db.open(FileId::Location), Err::KeyFileMustBeRebuilt);
  EXPECT_EQ(db.open(FileId::VeInfo), Err::KeyFileMustBeRebuilt);
  EXPECT_EQ(error_text(Err::KeyFileMustBeRebuilt), "KEY FILE MUST BE REBUILT");
  EXPECT_EQ(db.rebuild(FileId::Location).error, Err::None);
  EXPECT_EQ(db.rebuild(FileId::VeInfo).error, Err::None);
  ASSERT_EQ(db.open(FileId::Location), Err::None);
  ASSERT_EQ(db.open(FileId::VeInfo), Err::None);
  EXPECT_EQ(db.check_fully(FileId::Location), Err::None);
  ASSERT_EQ(db.open(FileId::Location), Err::None);
  // Tells the right key from the wrong one: by City, Albany comes before Dover, but by State, DE
  // comes before NY and Dover would be first.
  loc.City = "";
  db.file(FileId::Location).set(2);
  ASSERT_TRUE(db.file(FileId::Location).next());
  EXPECT_EQ(loc.City.trimmed(), "Albany");
}

TEST_P(StoreTest, RebuildSetsAsideRecordsAUniqueKeyNoLongerAllows) {
  {
    Station s(data, clock);
    s.VES.Call = "W1AW";
    s.VES.LastName = "FIRST";
    ASSERT_TRUE(s.db.file(FileId::VeInfo).add());
    s.VES.Call = "K1ABC";
    s.VES.LastName = "SECOND";
    ASSERT_TRUE(s.db.file(FileId::VeInfo).add());
  }
  const BackendSql spoil{"DROP INDEX VES_KEY1; UPDATE VES SET Call = 'W1AW';",
                         "DROP INDEX veinfo_key1; UPDATE veinfo SET call = 'W1AW';"};
  // The unique key has to be dropped first, or the update that gives both examiners the call W1AW
  // would be refused.
  ASSERT_EQ(data.run_sql(FileId::VeInfo, spoil.for_backend(GetParam())), "");
  auto store = data.connect(clock);
  Store& db = *store;
  ExaminerRecord ves;
  db.bind(FileId::VeInfo, ves);
  EXPECT_EQ(db.open(FileId::VeInfo), Err::KeyFileMustBeRebuilt);
  const RebuildResult r = db.rebuild(FileId::VeInfo);
  EXPECT_EQ(r.error, Err::None);
  // Of the records that share a key value, the one with the lowest number stays: record 1, FIRST,
  // is kept and record 2, SECOND, moves to the duplicates table, so no data is lost and the key
  // can be unique again.
  EXPECT_EQ(r.duplicates_set_aside, 1);
  ASSERT_EQ(db.open(FileId::VeInfo), Err::None);
  EXPECT_EQ(db.file(FileId::VeInfo).count(), 1);
  ASSERT_TRUE(db.file(FileId::VeInfo).get_recno(1));
  EXPECT_EQ(ves.LastName.trimmed(), "FIRST");
  db.close(FileId::VeInfo);
  // The set-aside record is kept beside the file's records.
  const BackendSql aside{"SELECT LastName FROM VES_DUPLICATES", "SELECT lastname FROM veinfo_duplicates"};
  EXPECT_EQ(data.query(FileId::VeInfo, aside.for_backend(GetParam())), "SECOND");
}

TEST_F(SqliteFilesTest, BrowseQueriesSearchTheirKeys) {
  // The keyset step of each key must walk its index, never scan the table.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(folder.file(FileId::Victimg).c_str(), &raw), SQLITE_OK);
  // The record number as the last part of the comparison makes each position unique among equal
  // values: after ("SMITH", 2) the step goes on to ("SMITH", 3) and neither repeats nor skips a
  // record. The second query is the same step backward.
  for (const char* sql : {
           "SELECT recno FROM VIC WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 2",
           "SELECT recno FROM VIC WHERE (\"Call\", recno) < (?, ?) ORDER BY \"Call\" DESC, recno DESC LIMIT 2",
           "SELECT recno FROM VIC WHERE (\"SesDate\", \"SesLetter\", recno) > (?, ?, ?) "
           "ORDER BY \"SesDate\", \"SesLetter\", recno LIMIT 2",
       }) {
    sqlite3_stmt* st = nullptr;
    // The question marks stay unbound, because the statement is explained and not run.
    ASSERT_EQ(sqlite3_prepare_v2(raw, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &st, nullptr),
              SQLITE_OK);
    // Column 3 of the plan's rows holds the readable description. SEARCH there means that an index
    // is entered at the bound, SCAN that everything is walked, and TEMP B-TREE that the rows are
    // sorted afterwards.
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    EXPECT_NE(plan.find("SEARCH"), std::string::npos) << sql << ": " << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << sql << ": " << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << ": " << plan;
  }
  sqlite3_close(raw);
}

TEST(PostgresBrowse, BrowseQueriesWalkTheirKeysIndexes) {
  // The keyset steps as the store writes them, on a history and a session register large enough
  // for the planner to care: each must walk its key's index in order, with no scan and no sort.
  TestDataSet data(Backend::Postgres);
  if (data.unavailable()) GTEST_SKIP() << testing::PgServer::shared().why();
  // In the session register, i / 3 and i % 3 together give each i its own date and letter, as its
  // unique key demands: 3 gives 70001 A and 4 gives 70001 B. ANALYZE at the end gives the planner
  // figures on the new rows; without them it would plan from guesses.
  ASSERT_EQ(data.run_sql(FileId::Victimg,
                         "INSERT INTO victimg (lastname, call, sesdate, sesletter) SELECT md5(i::text), 'K' || i, "
                         "70000 + i % 300, chr(65 + i % 3) FROM generate_series(1, 20000) i;"
                         "INSERT INTO session (date, letter) SELECT 70000 + i / 3, chr(65 + i % 3) "
                         "FROM generate_series(1, 20000) i; ANALYZE"),
            "");
  const struct {
    const char* index;
    const char* sql;
  } cases[] = {
      {"victimg_key1",
       "SELECT * FROM victimg WHERE (lower(\"lastname\"), recno) > (lower($1::text COLLATE \"C\"), $2::bigint) "
       "ORDER BY lower(\"lastname\"), recno LIMIT 16"},
      {"victimg_key2",
       "SELECT * FROM victimg WHERE (\"call\", recno) < ($1::text COLLATE \"C\", $2::bigint) "
       "ORDER BY \"call\" DESC, recno DESC LIMIT 16"},
      {"victimg_key3",
       "SELECT * FROM victimg WHERE (\"sesdate\", \"sesletter\", recno) > ($1::integer, $2::text COLLATE \"C\", "
       "$3::bigint) ORDER BY \"sesdate\", \"sesletter\", recno LIMIT 16"},
      {"session_key1",
       "SELECT * FROM session WHERE (\"date\", \"letter\", recno) > ($1::integer, $2::text COLLATE \"C\", "
       "$3::bigint) ORDER BY \"date\", \"letter\" LIMIT 16"},
  };
  for (const auto& c : cases) {
    // The values as literals of the parameters' types: the plan the server makes for them.
    std::string sql = c.sql;
    // Three parameters mean a key of date and letter, with the record number last; two mean a key
    // of one text column and the record number. The literals are chosen to fit: 70100, 'B' and 0,
    // or 'a' and 0.
    const bool three = sql.find("$3") != std::string::npos;
    for (const auto& [param, value] : std::vector<std::pair<std::string, std::string>>{
             {"$1", three ? "70100" : "'a'"}, {"$2", three ? "'B'" : "0"}, {"$3", "0"}}) {
      // Replaces the two characters of the parameter and leaves the cast behind it, so $1::text
      // becomes 'a'::text. A statement without $3 is left as it is.
      if (const auto at = sql.find(param); at != std::string::npos) sql.replace(at, 2, value);
    }
    const std::string plan = testing::PgServer::shared().lines(data.database(), "EXPLAIN " + sql);
    // PostgreSQL writes "Index Scan using" for a forward walk and "Index Scan Backward using" for
    // one against the index's order, so the expected text depends on whether the query asks for
    // DESC.
    EXPECT_NE(plan.find(std::string("Index Scan") + (std::string(c.sql).find("DESC") != std::string::npos ? " Backward" : "") +
                        " using " + c.index),
              std::string::npos)
        << c.sql << ": " << plan;
    EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << c.sql << ": " << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << c.sql << ": " << plan;
  }
}

}  // namespace
}  // namespace koba::store
