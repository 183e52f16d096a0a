// The filing data's lines: address splitting, the candidate groups and records, the session line
// and its hold list, and a run's files.
#include "exchange/filing_data.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "support/sample_session.h"
#include "support/store_support.h"
#include "support/test_folder.h"

namespace koba::exchange {
namespace {

namespace fs = std::filesystem;
using platform::day_from_ymd;
using store::CandidateRecord;

// Each case checks both halves, since finding a box must also empty the street. "RR 2 Box 40"
// stays a street because "BOX" counts only after "PO".
TEST(FilingDataTest, AddressesAreSplitIntoStreetAndBox) {
  struct Case {
    const char* address;
    const char* street;
    const char* box;
  } cases[] = {
      {"P.O. Box 123", "", "123"},
      {"123 Main St., Apt. 4", "123 MAIN ST APT 4", ""},
      {"123 Main St., #4", "123 MAIN ST 4", ""},
      {"RR 2 Box 40", "RR 2 BOX 40", ""},
      {"12 HIPPO ST", "12 HIPPO ST", ""},        // "PO " inside a word is no box
      {"Calle Ñandú 5, 2º", "CALLE NANDU 5 2O", ""},  // letters folded to their base, never dropped
      {"1 Appo Box 5", "1 APPO BOX 5", ""},
      {"Rt 1 PO Box 7", "", "7"},               // after a blank it is
      {"pobox 55", "", "55"},
      {"POB 9", "", "9"},
      {"PO 77", "", "77"},
      {"PO Box 1234567890", "", "12345678"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const SplitAddress a = split_address(c.address);
    EXPECT_EQ(a.street, c.street) << c.address;
    EXPECT_EQ(a.box, c.box) << c.address;
  }
}

// The starting point for the tests: equal held and effective classes plus a new class, on a sample
// whose identity, signatures and item 8 are in order. filing_of answers Filed, so a test needs to
// change only what it is about.
CandidateRecord filed_candidate() {
  CandidateRecord c = testing::sample_candidate("DOE", "JANE", "");
  c.Class = c.EffClass = "Tech";
  c.NewClass = "General";
  return c;
}

// Every case but the first changes one thing in a candidate that would be filed, so the result can
// be put down to that change alone.
TEST(FilingDataTest, CandidatesAreFiledHeldOrNeither) {
  struct Case {
    const char* what;
    std::function<void(CandidateRecord&)> change;
    Filing filing;
  } cases[] = {
      {"everything in order", [](CandidateRecord&) {}, Filing::Filed},
      {"no new class", [](CandidateRecord& c) { c.NewClass = "None"; }, Filing::NotFiled},
      {"credit brought to the session", [](CandidateRecord& c) { c.EffClass = "General"; }, Filing::Held},
      {"identity an exception", [](CandidateRecord& c) { c.Verified = "*"; }, Filing::Held},
      {"item 7B given", [](CandidateRecord& c) { c.Item7B = day_from_ymd(1994, 1, 1); }, Filing::Held},
      {"a signature missing", [](CandidateRecord& c) { c.VeSig2 = "N"; }, Filing::Held},
      {"item 8 not Y", [](CandidateRecord& c) { c.Item8 = "N"; }, Filing::Held},
      {"identity not verified", [](CandidateRecord& c) { c.Verified = "N"; }, Filing::Unverified},
  };
  for (const Case& c : cases) {
    // A fresh candidate for each case keeps one change from reaching the next.
    CandidateRecord cand = filed_candidate();
    c.change(cand);
    EXPECT_EQ(filing_of(cand), c.filing) << c.what;
  }
}

// "TechPlus" must not share the "T" of "Tech", and "Xyz" shows the fallback to the first character
// for a class without a code.
TEST(FilingDataTest, TheClassLetters) {
  const std::pair<const char*, const char*> cases[] = {{"None", ""},     {"", ""},        {"Novice", "N"}, {"Tech", "T"},
                                                       {"TechPlus", "P"}, {"General", "G"}, {"Advanced", "A"},
                                                       {"Extra", "E"},   {"Xyz", "X"}};
  for (const auto& [cls, letter] : cases) EXPECT_EQ(class_letter(cls), letter) << cls;
}

// Splits a record so that item n - 1 is field n; the empty text before the leading "|" counts as
// field 1.
std::vector<std::string> fields_of(const std::string& record) {
  std::vector<std::string> f;
  std::stringstream s(record);
  std::string item;
  while (std::getline(s, item, '|')) f.push_back(item);
  // getline gives no item after a closing "|", so the empty last field is added by hand: "|A|"
  // gives "", "A" and "", three fields.
  if (!record.empty() && record.back() == '|') f.emplace_back();
  return f;
}

// Most cases look at one field after one change. The two first-license cases set the same kind of
// flags and note but look at fields 11 and 12, to show that "A" suppresses both the item letters
// and the 4C word.
TEST(FilingDataTest, CandidateRecordFields) {
  store::SessionRecord s = testing::sample_session().session;
  struct Case {
    const char* what;
    std::function<void(CandidateRecord&)> change;
    std::size_t field;  // 1-based, as the layout counts them
    const char* value;
  } cases[] = {
      {"a first license gets A and no 4C word", [](CandidateRecord& c) { c.EffClass = "None"; c.Item4C = c.Item4E = "Y"; c.Notes = "4C=\"X\""; }, 11, "A"},
      {"... and no 4C word", [](CandidateRecord& c) { c.EffClass = "None"; c.Item4C = "Y"; c.Notes = "4C=\"X\""; }, 12, ""},
      {"items C to F", [](CandidateRecord& c) { c.Item4C = c.Item4E = "Y"; }, 11, "BCE"},
      {"the 4C word before a comma", [](CandidateRecord& c) { c.Item4C = "Y"; c.Notes = "4C=\"Smith, John\""; }, 12, "SMITH"},
      {"the 4C word cut to 10", [](CandidateRecord& c) { c.Item4C = "Y"; c.Notes = "4C=\"abcdefghijklm\""; }, 12, "ABCDEFGHIJ"},
      {"no 4C word unless item 4C", [](CandidateRecord& c) { c.Notes = "4C=\"Smith\""; }, 12, ""},
      {"no birth date", [](CandidateRecord&) {}, 10, "00/00/0000"},
      {"a birth date", [](CandidateRecord& c) { c.BirthDate = day_from_ymd(1945, 5, 2); }, 10, "05/02/1945"},
      {"a | in a value", [](CandidateRecord& c) { c.City = "DOVER|EAST"; }, 7, "DOVER EAST"},
      {"the name", [](CandidateRecord& c) { c.LastName = "o'neil"; c.FirstName = "pat"; }, 4, "O'NEIL, PAT"},
      {"element 1C exempt", [](CandidateRecord& c) { c.Elements[2] = "Exempt"; }, 24, "YYY"},
      {"not exempt", [](CandidateRecord&) {}, 24, "NNN"},
      {"item 7B given", [](CandidateRecord& c) { c.Item7B = 1; }, 15, "Y"},
      {"the signatures", [](CandidateRecord& c) { c.VeSig3 = "N"; }, 23, "YYN"},
      {"the ZIP code", [](CandidateRecord& c) { c.Zip = 501; }, 9, "00501"},
  };
  for (const Case& c : cases) {
    CandidateRecord cand = filed_candidate();
    c.change(cand);
    const std::vector<std::string> f = fields_of(candidate_record(cand, s, "R"));
    // The count is asserted, not just expected, because the next line indexes by field number and
    // must not run past a short record.
    ASSERT_EQ(f.size(), 27u) << c.what;
    EXPECT_EQ(f[c.field - 1], c.value) << c.what;
  }
}

// Compares a whole line, so a field lost, doubled or moved shows up even when its value is right.
// "ß" makes the street one letter longer, and the note is folded as well as cut at its comma.
TEST(FilingDataTest, ARecordIsAsciiWithEveryLetterFoldedToItsBase) {
  store::SessionRecord s = testing::sample_session().session;
  s.City = "Española";
  CandidateRecord c = filed_candidate();
  c.LastName = "Muñoz";
  c.FirstName = "José";
  c.Call = "KA3ABC";
  c.Address = "Hauptstraße 5";
  c.City = "Peñasco";
  c.State = "NM";
  c.Zip = 87553;
  c.Item4C = "Y";
  c.Notes = "4C=\"Muñoz, José\"";
  // "BC" and "MUNOZ" belong together: the 4C word appears only because the effective class is set
  // and item 4C is "Y". The coordinator code stands twice, in field 19 and again as the last
  // field.
  EXPECT_EQ(candidate_record(c, s, "R"),
            "|KA3ABC||MUNOZ, JOSE|HAUPTSTRASSE 5||PENASCO|NM|87553|00/00/0000|BC|MUNOZ|T|N|N|Y|G|04/15/1995|R03|"
            "04/08/1995|ESPANOLA|DE|YYY|NNN|N|VET|R03");
}

// Makes a session whose counts fit its candidates: each one with a new class adds one to
// NewGeneral and one passed element, whatever class it really gained, as only the totals reach the
// session line.
FilingSession session_with(std::vector<CandidateRecord> candidates) {
  FilingSession fs;
  fs.session = testing::sample_session().session;
  fs.coordinator = "R";
  long passed = 0;
  for (const auto& c : candidates) {
    if (filing_of(c) != Filing::NotFiled) ++fs.session.NewGeneral, ++passed;
  }
  // One more than the candidates given, so the count without a new class is not zero: four
  // candidates with new classes give 5 - 4 = 1.
  fs.session.CandCount = static_cast<store::Short>(candidates.size() + 1);
  // Taking equals passed, so counts_differ stays false until a test changes one of them.
  fs.session.ElPassed[5] = fs.session.ElTaking[5] = static_cast<store::Short>(passed);
  // The move must come last, since the loop and the size above still read the list.
  fs.candidates = std::move(candidates);
  return fs;
}

// The effective class is above the class held, and that difference alone makes filing_of answer
// Held.
CandidateRecord hold(const char* last, const char* first, const char* mi) {
  CandidateRecord c = testing::sample_candidate(last, first, mi);
  c.Class = "Tech";
  c.EffClass = "General";
  c.NewClass = "Advanced";
  return c;
}

TEST(FilingDataTest, TheSessionLineAndItsHolds) {
  {
    const FilingBlock b = filing_block(session_with({filed_candidate()}));
    // One filed, one new class, one candidate without, one passed, none failed; the five bars
    // after the 0 are three empty fields and an empty hold list.
    EXPECT_EQ(b.session_lines, std::vector<std::string>{"R03|04/08/1995|DOVER|DE|1|1|1|1|0|||||"});
    EXPECT_FALSE(b.counts_differ);
  }
  {
    CandidateRecord unverified = filed_candidate();
    unverified.Verified = "N";
    // SMITH is given before DOE to show the sorting. All four count as new classes, but only one
    // is filed: two are held and one is unverified.
    const FilingBlock b = filing_block(
        session_with({hold("SMITH", "JOHN", "Q"), filed_candidate(), unverified, hold("DOE", "JANE", "")}));
    EXPECT_EQ(b.session_lines,
              std::vector<std::string>{"R03|04/08/1995|DOVER|DE|1|4|1|4|0||||HOLDS: JANE DOE, JOHN Q SMITH|"});
    EXPECT_EQ(b.held, 2);
    EXPECT_EQ(b.unverified, 1);
    ASSERT_EQ(b.block.size(), 4u) << "the block counts the records it holds";
    EXPECT_EQ(b.block[1], "Candidate records (1) follow");
  }
  {
    FilingSession fs = session_with({filed_candidate()});
    // Passed and failed now make 1 while taking makes 2.
    fs.session.ElTaking[0] = 1;  // a candidate still at "Taking"
    EXPECT_TRUE(filing_block(fs).counts_differ);
    fs.coordinator.clear();
    EXPECT_EQ(filing_block(fs).session_lines[0].substr(0, 4), " 03|") << "no coordinator: a blank code";
  }
  {
    // The names are given in the wrong order, so the expected line shows sorting as well as
    // folding. Neither is filed, hence 0 filed beside 2 new classes.
    const FilingBlock b = filing_block(session_with({hold("Żółć", "Łukasz", ""), hold("MÜLLER", "Jürgen", "")}));
    EXPECT_EQ(b.session_lines,
              std::vector<std::string>{"R03|04/08/1995|DOVER|DE|0|2|1|2|0||||HOLDS: JURGEN MULLER, LUKASZ ZOLC|"})
        << "in ASCII, and in the order of the names so folded";
  }
}

// A printed name takes 29 characters, or 31 with its blank and comma. The first line has 45
// characters before its names and takes six (231); a further line starts with 6 and takes eight
// (254). Thirty names thus fill four lines.
TEST(FilingDataTest, ALongHoldListGoesOnOverFurtherLines) {
  std::vector<CandidateRecord> holds;
  // Numbering from 10 keeps every name the same length and makes the sorted order the order of the
  // numbers.
  for (int i = 0; i < 30; ++i) holds.push_back(hold(("LASTNAME" + std::to_string(10 + i)).c_str(), "FIRSTNAMEFIRSTNA", "M"));
  const FilingBlock b = filing_block(session_with(holds));
  ASSERT_GT(b.session_lines.size(), 2u);
  std::string names;
  for (std::size_t i = 0; i < b.session_lines.size(); ++i) {
    const std::string& line = b.session_lines[i];
    EXPECT_LE(line.size(), kMaxFilingLine);
    const bool last = i + 1 == b.session_lines.size();
    EXPECT_EQ(line.back(), last ? '|' : ',') << i;
    if (i > 0) {
      EXPECT_EQ(line.substr(0, 6), "HOLDS:") << i;
    }
    // Joining what follows each label rebuilds the list as if it had never been broken, as each
    // full line ends in a comma and the next starts with a blank.
    names += line.substr(line.find("HOLDS:") + 6);
  }
  EXPECT_EQ(names.find("FIRSTNAMEFIRSTNA M LASTNAME10,"), 1u);
  EXPECT_NE(names.find("FIRSTNAMEFIRSTNA M LASTNAME39|"), std::string::npos);
  // Every line but the last would have been too long with one more name.
  for (std::size_t i = 0; i + 1 < b.session_lines.size(); ++i) {
    // The line already counts its comma, so one more name would add 30 with its blank and 1 for
    // its closing mark.
    EXPECT_GT(b.session_lines[i].size() + std::string(" FIRSTNAMEFIRSTNA M LASTNAME10").size() + 1, kMaxFilingLine);
  }
}

std::string read_file(const std::string& path) {
  // Binary mode keeps the CR LF pairs as they are on disk, so the tests can compare them.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> scratch_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.ends_with(".TMP")) names.push_back(n);
  }
  // A directory is listed in no set order; sorting puts SEDATA before VIDATA, which lets a test
  // tell the two files apart by index.
  std::sort(names.begin(), names.end());
  return names;
}

// Builds a block by hand, without filing_block. The tag stands in both the session line and the
// record, so a test can follow each to its place.
FilingBlock block_of(const char* tag, bool counts_differ) {
  FilingBlock b;
  b.counts_differ = counts_differ;
  b.session_lines = {std::string("session ") + tag + "|"};
  b.block = {"", "Candidate records (1) follow", "", std::string("|") + tag};
  return b;
}

// The first session has no count error and the other two have one, so two equal error lines must
// stand together above all the session lines. The blocks follow in the order of add.
TEST(FilingRunTest, ARunOverThreeSessionsPutsTheHeaderOnceAndTheErrorLinesFirst) {
  store::TestFolder folder(false);
  FilingRun run(folder.path(), "950410.FCC", "HEADER");
  run.start();
  run.add(block_of("ONE", false));
  run.add(block_of("TWO", true));
  run.add(block_of("THREE", true));
  ASSERT_TRUE(run.finish()) << run.error();
  EXPECT_EQ(read_file(folder.path() + "/950410.FCC"),
            "HEADER\r\n\r\n"
            "** UGLY ERROR: PASSED + FAILED <>> TOTAL FOR NEXT SESSION**\r\n"
            "** UGLY ERROR: PASSED + FAILED <>> TOTAL FOR NEXT SESSION**\r\n"
            "session ONE|\r\nsession TWO|\r\nsession THREE|\r\n"
            "\r\nCandidate records (1) follow\r\n\r\n|ONE\r\n"
            "\r\nCandidate records (1) follow\r\n\r\n|TWO\r\n"
            "\r\nCandidate records (1) follow\r\n\r\n|THREE\r\n");
  EXPECT_TRUE(scratch_files(folder.path()).empty()) << "no scratch file is left once the file stands";
}

TEST(FilingRunTest, AFailedRunKeepsWhatItMadeAndTheOldFile) {
  store::TestFolder folder(false);
  // The output cannot be put in place: a folder has its name.
  fs::create_directory(folder.path() + "/950410.FCC");
  FilingRun run(folder.path(), "950410.FCC", "HEADER");
  run.start();
  // The differing counts show that the error line is kept too, in the same scratch file as the
  // session lines. The header given to the run is in neither file.
  run.add(block_of("ONE", true));
  EXPECT_FALSE(run.finish());
  const std::vector<std::string> kept = scratch_files(folder.path());
  // Asserted because the checks below use both names by index.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(run.error().find("950410.FCC could not be written"), std::string::npos) << run.error();
  EXPECT_NE(run.error().find(kept[0]), std::string::npos) << run.error();
  EXPECT_NE(run.error().find(kept[1]), std::string::npos) << run.error();
  EXPECT_EQ(read_file(folder.path() + "/" + kept[0]),  // SEDATA first in name order
            "** UGLY ERROR: PASSED + FAILED <>> TOTAL FOR NEXT SESSION**\r\nsession ONE|\r\n");
  EXPECT_EQ(read_file(folder.path() + "/" + kept[1]), "\r\nCandidate records (1) follow\r\n\r\n|ONE\r\n");
  EXPECT_TRUE(fs::is_directory(folder.path() + "/950410.FCC"));
}

TEST(FilingRunTest, ARunThatCannotKeepWhatItMadeLeavesNoScratchFile) {
  store::TestFolder folder(false);
  // A disk as good as full: no file may grow past 16 bytes (in a child, which ends with the run).
  const int code = store::in_child([&] {
    // By default this signal ends the process at the first write past the limit. Ignored, the
    // write fails with an error instead, and finish() can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    FilingRun run(folder.path(), "950410.FCC", "HEADER");
    run.start();
    run.add(block_of("ONE", true));
    if (run.finish()) return 3;
    return run.error().find("could not be kept either") != std::string::npos ? 0 : 4;
  });
  ASSERT_EQ(code, 0);
  // Checked in the parent once the child has ended, so it sees what the run really left on disk.
  EXPECT_TRUE(scratch_files(folder.path()).empty());
  EXPECT_FALSE(fs::exists(folder.path() + "/950410.FCC"));
}

TEST(FilingRunTest, TwoRunsThatFailAtOnceKeepTheirLinesApartAndARunWithNoSessionWritesNothing) {
  store::TestFolder folder(false);
  fs::create_directory(folder.path() + "/950410.FCC");
  FilingRun a(folder.path(), "950410.FCC", "HEADER"), b(folder.path(), "950410.FCC", "HEADER");
  a.start();
  b.start();
  a.add(block_of("A", false));
  b.add(block_of("B", false));
  EXPECT_FALSE(a.finish());
  EXPECT_FALSE(b.finish());
  const std::vector<std::string> kept = scratch_files(folder.path());
  // Two files for each run; had the runs shared their scratch names, there would be fewer.
  ASSERT_EQ(kept.size(), 4u);
  for (const std::string& name : kept) {
    const bool of_a = a.error().find(name) != std::string::npos, of_b = b.error().find(name) != std::string::npos;
    // Unequal flags mean that exactly one of the two messages names the file.
    EXPECT_NE(of_a, of_b) << name << " belongs to one run";
    const std::string text = read_file(folder.path() + "/" + name);
    // A capital "A" or "B" occurs only in the tags, not in the fixed texts around them, so a
    // single letter shows whose lines these are.
    EXPECT_NE(text.find(of_a ? 'A' : 'B'), std::string::npos) << name;
    EXPECT_EQ(text.find(of_a ? 'B' : 'A'), std::string::npos) << name;
  }

  // This run never had start(), so finish() reports success and makes no file, not even one with
  // the header alone.
  FilingRun none(folder.path(), "C.FCC", "HEADER");
  EXPECT_TRUE(none.finish());
  EXPECT_FALSE(fs::exists(folder.path() + "/C.FCC"));
}

}  // namespace
}  // namespace koba::exchange
