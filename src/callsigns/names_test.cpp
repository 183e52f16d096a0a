// Names and class names as print-outs write them, and tagged values in notes.
#include "callsigns/names.h"

#include <gtest/gtest.h>

#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::callsigns {
namespace {

// Leaves the other fields of the record at their defaults; the name functions read only these
// four.
store::CandidateRecord candidate(const char* first, const char* mi, const char* last, const char* suffix) {
  store::CandidateRecord c;
  c.FirstName = first;
  c.MI = mi;
  c.LastName = last;
  c.Suffix = suffix;
  return c;
}

TEST(Names, FullNamesAndClassNames) {
  EXPECT_EQ(full_name(candidate("JOHN", "Q", "SMITH", "JR")), "JOHN Q SMITH JR");
  // An empty middle initial or suffix must leave no double or trailing blank.
  EXPECT_EQ(full_name(candidate("JOHN", "", "SMITH", "")), "JOHN SMITH");
  EXPECT_EQ(last_first_name(candidate("John", "Q", "Smith", "Jr")), "SMITH, JOHN");
  EXPECT_EQ(void_signature_name(), "VOID-VOID-VOID-V X VOID-VOID-VOID-VOID- VOID");
  // The blank class has a row of its own because it is not in the class table: its long name comes
  // from the fallback, not from a match.
  const struct {
    const char* cls;
    const char* long_name;
    const char* code;
  } classes[] = {{"None", "None", ""},       {"", "None", ""},          {"Novice", "Novice", "N"},
                 {"Tech", "Technician", "T"}, {"TechPlus", "Technician Plus", "P"}, {"General", "General", "G"},
                 {"Advanced", "Advanced", "A"}, {"Extra", "Amateur Extra", "E"}};
  for (const auto& c : classes) {
    EXPECT_EQ(long_class_name(c.cls), c.long_name) << c.cls;
    EXPECT_EQ(class_code(c.cls), c.code) << c.cls;
  }
}

TEST(Names, TaggedValuesInNotes) {
  const struct {
    const char* notes;
    const char* tag;
    const char* value;
  } cases[] = {
      {"4C=\"SMITH JOHN\"", "4C", "SMITH JOHN"},
      {"former name 4C = \"SMITH JOHN\" seen", "4c", "SMITH JOHN"},  // the tag in capitals
      {"no tag here", "4C", ""},
      {"4C \"SMITH JOHN\"", "4C", ""},                              // no "="
      {"4C=SMITH JOHN", "4C", ""},                                  // no quotes
      {"4C=\"SMITH JOHN", "4C", ""},                                // no closing quote
      {"7A=\"VOID\" 4C=\"X\"", "7A", "VOID"},
      {"4c=\"lower\"", "4C", ""},                                   // the search itself is exact
  };
  // The notes are printed on failure because several rows share the tag 4C and the same blank
  // result.
  for (const auto& c : cases) EXPECT_EQ(extract_note(c.notes, c.tag), c.value) << c.notes;
}

TEST(Names, EveryKindOverTheProgramsBuffers) {
  // The station uses the folder and the clock, so both are declared first and outlive it.
  store::TestFolder folder;
  platform::FakeClock clock;
  frame::TestStation s(folder.path(), clock);
  s.open_all();
  // Three different people fill the three buffers, so a name taken from the wrong one shows up.
  // Mixed case in HAM also shows that only LastFirst turns a name into capitals.
  s.p.HAM = candidate("John", "Q", "Smith", "Jr");
  s.p.VIC = candidate("MARY", "", "JONES", "");
  s.p.VES.FirstName = "HIRAM";
  s.p.VES.MI = "P";
  s.p.VES.LastName = "MAXIM";
  const struct {
    Name name;
    const char* argument;
    const char* text;
  } cases[] = {
      {Name::Candidate, "", "John Q Smith Jr"},
      {Name::HistoryRecord, "", "MARY JONES"},
      {Name::Examiner, "", "HIRAM P MAXIM"},
      {Name::RegisteredExaminer, "XVOIDX", "VOID-VOID-VOID-V X VOID-VOID-VOID-VOID- VOID"},
      {Name::RegisteredExaminer, "N1XYZ", ""},
      {Name::LongClass, "TechPlus", "Technician Plus"},
      {Name::LongClass, "", "None"},
      {Name::LastFirst, "", "SMITH, JOHN"},
      {Name::ClassCode, "Advanced", "A"},
      {Name::ClassCode, "None", ""},
  };
  // One loop serves every kind; those that read a buffer ignore the argument, which is left empty
  // for them. The kind is printed as a number because an enum class has no stream output of its
  // own.
  for (const auto& c : cases) {
    EXPECT_EQ(FULLNAME(s.p, c.name, c.argument), c.text) << static_cast<int>(c.name) << " " << c.argument;
  }
  // The small-letter tag comes first on purpose: a search that ignored case would give OLD instead
  // of SMITH JOHN.
  s.p.HAM.Notes = "moved; 4c=\"OLD\" 4C = \"SMITH JOHN\"";
  EXPECT_EQ(EXTRACTNOTE(s.p, "4c"), "SMITH JOHN") << "the tag in capitals, searched exactly";
  EXPECT_EQ(EXTRACTNOTE(s.p, "7A"), "");
}

TEST(Names, AnExaminerNotRegisteredHasABlankNameNotThePreviousOne) {
  store::TestFolder folder;
  platform::FakeClock clock;
  frame::TestStation s(folder.path(), clock);
  s.open_all();
  s.p.VES.Call = "W1AW";
  s.p.VES.FirstName = "HIRAM";
  s.p.VES.LastName = "MAXIM";
  ASSERT_TRUE(s.p.VEINFO().add());
  // Changed after the add and not saved, so the buffer now differs from the register. A lookup
  // that read VES instead of the stored record would give the wrong first name.
  s.p.VES.Call = "K1ABC";
  s.p.VES.FirstName = "IN THE BUFFER";
  EXPECT_EQ(FULLNAME(s.p, Name::RegisteredExaminer, "W1AW"), "HIRAM MAXIM");
  // Asked straight after a lookup that succeeded, so a name left over from W1AW would be caught
  // here.
  EXPECT_EQ(FULLNAME(s.p, Name::RegisteredExaminer, "N1XYZ"), "");
  EXPECT_EQ(FULLNAME(s.p, Name::RegisteredExaminer, "XVOIDX"), void_signature_name());
  // Checked last, after a lookup that found its record, one that did not, and a voided signature,
  // so it covers all three paths.
  EXPECT_EQ(s.p.VES.FirstName.trimmed(), "IN THE BUFFER") << "the examiner buffer is left as it was";
}

}  // namespace
}  // namespace koba::callsigns
