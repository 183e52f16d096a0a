// Element values as a VE types them: the entry check with its messages, slot entries and pick
// list, the cursor rules, the two-character codes, and the class arithmetic.
#include "elements/entry.h"

#include <gtest/gtest.h>

#include "elements/classes.h"
#include "platform/dates.h"
#include "support/folder_station.h"
#include "support/test_station.h"

namespace koba::elements {
namespace {

using frame::shows;
using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;

// Day of the sessions built below and the start day of the fixture, so date ages can be counted by
// hand: 06/15/90 lies 365 days back and is accepted, 06/14/90 lies 366 back and is refused.
const store::Long kJune15 = day_from_ymd(1991, 6, 15);

// The slot tables of the entry cases.
enum class Slots { None, Open, Slot2Closed, AllFull };

// With None the early return leaves no slots, so read_slot_entry reports NotASlot and "W" falls
// through to the status word "Wants". The other tables hold three slots: 09:30 at 5 WPM, 10:15 at
// 13 and 11:00 with no speed, unless the table is full.
store::SessionRecord session(Slots table) {
  store::SessionRecord s;
  s.Date = kJune15;
  s.Letter = "A";
  if (table == Slots::None) return s;
  struct Row {
    int hour, minute;
    Short wpm, assigned;
  };
  // A full table needs both changes: the assigned count reaches SlotMax (4 of 4), and slot 3 gets
  // a speed. Left at speed 0, slot 3 could still be given to an element that asks with "W".
  const bool full = table == Slots::AllFull;
  const Row rows[] = {{9, 30, 5, Short(full ? 4 : 0)}, {10, 15, 13, Short(full ? 4 : 0)}, {11, 0, Short(full ? 20 : 0), Short(full ? 4 : 0)}};
  for (std::size_t i = 0; i < 3; ++i) {
    s.SlotTime[i] = time_from_hms(rows[i].hour, rows[i].minute);
    s.SlotWpm[i] = rows[i].wpm;
    s.SlotMax[i] = 4;
    s.SlotAssigned[i] = rows[i].assigned;
    s.SlotStatus[i] = "O";
  }
  // Arrays count from 0 and slot numbers from 1, so index 1 is slot 2, the 10:15 one. Closing it
  // refuses "-2" with message 15 but still accepts "10:15-2", which was typed complete.
  if (table == Slots::Slot2Closed) s.SlotStatus[1] = "C";
  s.Slots = 3;
  return s;
}

// What the operator was shown during a check: a numbered message, or the pick list.
constexpr int kPickList = 100;
// Runs while the check waits for a key. Messages are tried before the pick list, and 0 means none
// of these texts is on the screen.
int shown_on(const screen::Screen& sc) {
  static const std::pair<int, const char*> kTexts[] = {
      {5, "Invalid CSCE date or CSCE over 365 days old."}, {13, "Time does not match specified Slot."},
      {14, "Slot is for a different speed. Choose another."}, {15, "Specified CW Slot is closed.  Choose another."},
      {16, "All slots at this speed are either closed or full."}, {17, "Allocated CW slot 11:00-3 as 20 WPM."},
  };
  for (const auto& [number, text] : kTexts) {
    if (shows(sc, text)) return number;
  }
  // This header belongs to ECHOICES; the list of ECHOICES2 lacks it and would give 0 here.
  return shows(sc, "Enter CSCE Date") ? kPickList : 0;
}

struct ElementEntryTest : app::FolderStationTest {
  ElementEntryTest() : FolderStationTest(kJune15) {}
  // Stores s as the current session, adding the record the first time and rewriting it afterwards.
  // It returns void because ASSERT_TRUE needs that; a failed assertion leaves this function but
  // not the calling test.
  void use_session(const store::SessionRecord& s) {
    p().SES = s;
    if (!p().SESSION().get(1)) {
      p().SES = s;
      ASSERT_TRUE(p().SESSION().add());
    }
    // A successful get has filled SES with the stored record, so s is assigned again before put.
    // Without this the slot table of the previous case would be written back.
    p().SES = s;
    ASSERT_TRUE(p().SESSION().put());
    p().gSesDate = s.Date;
    p().gSesLetter = s.Letter;
  }
};

TEST_F(ElementEntryTest, TheEntryCheck) {
  constexpr auto H = Which::HistoryRecord;
  constexpr auto S = Which::SessionCandidate;
  // One row is one run of CHECKELEM. For "-2" in element 2, the slot part finds slot 2 at 13 WPM,
  // the speed of that element, and completes the value to "10:15-2". In element 5 the same text is
  // no slot entry; as a word it sorts before "Credit", so the list opens there and Down Enter
  // picks "Exempt".
  struct Case {
    Slots table;
    Which which;
    int n;               // element 1..8
    const char* typed;
    const char* answer;  // keys answering what is shown
    // Must be 0 where answer is empty, because the screen is then not looked at.
    int shown;           // message number, kPickList, or 0
    // A result of 0 does not mean the value is unchanged: "w" in element 3 ends with 0 after
    // message 17 and Esc, yet "11:00-3" is already in gNewEl.
    int result;
    const char* stored;  // the value in gNewEl and the record afterwards
  } cases[] = {
      {Slots::Open, S, 5, "pass", "", 0, 1, "Pass"},
      {Slots::Open, S, 5, "w", "", 0, 1, "Wants"},
      {Slots::Open, S, 5, "c", "", 0, 1, "Credit"},
      {Slots::Open, S, 5, "Grading", "", 0, 1, "Grading"},
      {Slots::Open, S, 5, "x", "Esc", kPickList, 0, "x"},
      {Slots::Open, S, 5, "x", "Enter", kPickList, 1, "Wants"},  // opened at the nearest word
      {Slots::Open, S, 5, "-2", "Down Enter", kPickList, 1, "Exempt"},  // no slots in 3A: opened at Credit
      {Slots::Open, S, 4, "06/15/91", "", 0, 1, "06/15/91"},  // an earlier session the same day
      {Slots::Open, S, 4, "06/16/91", "Esc", 5, 0, "06/16/91"},
      {Slots::Open, S, 4, "06/14/91", "", 0, 1, "06/14/91"},
      {Slots::Open, S, 4, "06/15/90", "", 0, 1, "06/15/90"},  // 365 days
      {Slots::Open, S, 4, "06/14/90", "Esc", 5, 0, "06/14/90"},
      {Slots::Open, S, 4, "1/2/91", "", 0, 1, "1/2/91"},
      {Slots::Open, S, 4, "12/25", "Esc", 5, 0, "12/25"},
      {Slots::Open, S, 4, "13/01/91", "Esc", 5, 0, "13/01/91"},
      {Slots::None, S, 1, "09:00-1", "Esc", kPickList, 0, "09:00-1"},
      {Slots::None, S, 2, "W", "", 0, 1, "Wants"},
      {Slots::Open, S, 2, "-2", "", 0, 1, "10:15-2"},
      {Slots::Open, S, 2, "10:15", "", 0, 1, "10:15-2"},
      {Slots::Open, S, 2, "10:15-2", "", 0, 1, "10:15-2"},
      {Slots::Open, S, 2, "10:00-2", "Esc", 13, 0, "10:00-2"},
      {Slots::Open, S, 1, "-2", "Esc", 14, 0, "-2"},
      {Slots::Open, S, 3, "-3", "Esc", 14, 0, "-3"},  // no speed yet: only "W" assigns it
      {Slots::Open, S, 2, "-7", "Esc", kPickList, 0, "-7"},  // no slot 7
      {Slots::Slot2Closed, S, 2, "-2", "Esc", 15, 0, "-2"},
      {Slots::Slot2Closed, S, 2, "10:15-2", "", 0, 1, "10:15-2"},
      {Slots::Open, S, 2, "W", "", 0, 1, "10:15-2"},
      {Slots::Open, S, 2, "Wants", "", 0, 1, "10:15-2"},
      {Slots::Open, S, 3, "w", "Esc", 17, 0, "11:00-3"},
      {Slots::AllFull, S, 2, "W", "Esc", 16, 0, ""},
      {Slots::Open, H, 4, "01/01/80", "", 0, 1, "01/01/80"},
      {Slots::Open, H, 2, "10:15-2", "Esc", kPickList, 0, "10:15-2"},  // no slots in the history
      {Slots::Open, S, 7, "", "", 0, 1, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.typed) + " in element " + std::to_string(c.n);
    // Rebuilt for each case because an allocation changes the session, as when "w" gives slot 3
    // its speed of 20 WPM.
    use_session(session(c.table));
    p().gNewEl = Elements{};
    p().gNewEl[static_cast<std::size_t>(c.n - 1)] = c.typed;
    // Both records are cleared so that a value found afterwards can only come from this check, not
    // from an earlier row.
    p().HAM.Elements = Elements{};
    p().VIC.Elements = Elements{};
    int shown = 0;
    if (*c.answer != 0) {
      // Queued ahead of the keys, so the screen is read while the message or list is still up,
      // before the answer closes it.
      term().then([&](const screen::Screen& sc) { shown = shown_on(sc); });
      term().keys(c.answer);
    }
    const int result = CHECKELEM(p(), c.n, c.which);
    EXPECT_EQ(shown, c.shown) << what;
    EXPECT_EQ(result, c.result) << what;
    const auto i = static_cast<std::size_t>(c.n - 1);
    EXPECT_EQ(p().gNewEl[i].trimmed(), c.stored) << what;
    const store::CandidateRecord& record = c.which == S ? p().HAM : p().VIC;
    // Refused values are copied into the record too, so "x" left with Esc is expected there. A
    // blank value returns before the copy, and the record stays empty.
    EXPECT_EQ(record.Elements[i].trimmed(), *c.typed ? c.stored : "") << what;
    // Keys left over would mean that the check asked for fewer answers than the row supplies.
    EXPECT_EQ(term().leftover(), "") << what;
  }
}

TEST_F(ElementEntryTest, AStatusFileThatCannotBeReadIsToldNotOfferedAsAList) {
  use_session(session(Slots::Open));
  // With the file closed, the lookup fails with an error other than RecordNotFound, so
  // look_up_word shows the store error and returns before it reaches ECHOICES.
  p().store.close(store::FileId::ElemStat);
  p().gNewEl = Elements{};
  p().gNewEl[4] = "x";
  // Both start at the failing value, so the test also fails if the callback is never run.
  bool list = true, told = false;
  term().then([&](const screen::Screen& sc) {
    list = shows(sc, "Enter CSCE Date");
    told = shows(sc, std::string(store::error_text(store::Err::FileNotOpen)));
  });
  term().keys("Esc");
  EXPECT_EQ(CHECKELEM(p(), 5, Which::SessionCandidate), 0);
  EXPECT_FALSE(list);
  EXPECT_TRUE(told) << "the file error is shown";
  EXPECT_EQ(term().leftover(), "");
}

TEST_F(ElementEntryTest, ThePickListsOfStatusWords) {
  // The list opens at the word in the buffer, so one Down from "Grading" reaches "Pass".
  p().ELE.Status = "Grading";
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Enter CSCE Date"));
    EXPECT_TRUE(shows(sc, "(mm/dd/yy) or"));
    EXPECT_TRUE(shows(sc, "Code Slot or"));
    // All seven words are visible together because the list page has seven rows.
    for (const char* w : {"Credit", "Exempt", "Fail", "Grading", "Pass", "Taking", "Wants"}) EXPECT_TRUE(shows(sc, w)) << w;
  });
  term().keys("Ins Del Down Enter");  // the list cannot be edited
  EXPECT_TRUE(ECHOICES(p()));
  EXPECT_EQ(p().ELE.Status.trimmed(), "Pass");
  // One beep each for Ins and Del, since the list has no update procedure.
  EXPECT_EQ(term().beeps(), 2);
  // The browse's list: one header; Esc chooses nothing.
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CodeSlot"));
    EXPECT_FALSE(shows(sc, "Enter CSCE Date"));
  });
  term().keys("Esc");
  EXPECT_FALSE(ECHOICES2(p()));
}

// Bit n-1 of a rule's mask stands for element n. "TechPlus" has two rules: element 1 is not in the
// first (8 | 16), so the search goes on to the second and gives 2 forwards or 0 backwards.
// "Novice" at element 5 matches no rule and stays.
TEST(ElementCursor, SkippingTheElementsTheLicenceCovers) {
  constexpr auto F = Direction::Forwards;
  constexpr auto B = Direction::Backwards;
  struct Case {
    const char* cls;
    int n;
    Direction d;
    int to;
  } cases[] = {
      {"None", 4, F, 4},     {"Novice", 1, F, 2},   {"Novice", 1, B, 0},   {"Novice", 4, F, 5},
      {"Novice", 4, B, 3},   {"Novice", 5, F, 5},   {"Tech", 4, F, 6},     {"Tech", 5, B, 3},
      {"Tech", 1, F, 1},     {"TechPlus", 5, F, 6}, {"TechPlus", 1, F, 2}, {"TechPlus", 1, B, 0},
      {"TechPlus", 2, B, 2}, {"General", 4, F, 7},  {"General", 6, B, 3},  {"General", 2, B, 0},
      {"General", 1, F, 3},  {"General", 3, B, 3},  {"General", 8, F, 8},  {"Advanced", 7, F, 8},
      {"Advanced", 4, B, 3}, {"Advanced", 2, F, 3}, {"Advanced", 8, B, 8}, {"Extra", 4, F, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VALIDELEM(c.n, c.d, c.cls), c.to) << c.cls << " " << c.n << (c.d == F ? " forwards" : " backwards");
  }
  for (int k : {screen::Key::Left, screen::Key::Esc, screen::Key::BackTab, screen::Key::Up}) {
    EXPECT_EQ(direction_of(k), B) << screen::key_name(k);
  }
  for (int k : {screen::Key::Enter, screen::Key::Tab, screen::Key::Down, screen::Key::Right}) {
    EXPECT_EQ(direction_of(k), F) << screen::key_name(k);
  }
}

// Fills from element 1 on and leaves the rest blank. The index is not checked, so pass at most
// eight values.
Elements elements(std::initializer_list<const char*> values) {
  Elements e;
  std::size_t i = 0;
  for (const char* v : values) e[i++] = v;
  return e;
}

// A pending value wins over final ones: with three slots "10:15-2" in element 2 gives 1. With no
// slots it is not a slot value, and "Wants" in element 5 gives 4. With nothing pending, the last
// final value counts, even a "Fail": element 6 gives 6.
TEST(ElementCursor, TheFirstElementOfAForm) {
  struct Case {
    Elements e;
    Short slots;
    int first;
  } cases[] = {
      {elements({}), 3, 0},
      {elements({"", "", "", "Pass", "Wants"}), 3, 4},
      {elements({"", "10:15-2", "", "Pass", "Wants"}), 3, 1},
      {elements({"", "10:15-2", "", "Pass", "Wants"}), 0, 4},  // no slots: not a slot value
      {elements({"Credit", "", "", "Pass", "06/01/91", "Fail"}), 3, 6},
      {elements({"", "", "", "", "", "", "", "Grading"}), 3, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(FIRSTELEM(c.e, c.slots), c.first);
}

TEST(ElementCodes, TwoCharactersPerElementForLists) {
  struct Case {
    int n;
    const char* value;
    const char* code;
  } cases[] = {
      {1, "09:00-9", " 9"}, {2, "10:15-10", "10"}, {4, "06/01/91", " C"}, {5, "Credit", " X"},
      {6, "", "  "},        {7, "Wants", " W"},    {8, "Taking", " T"},   {4, "Grading", " G"},
      {5, "Pass", " P"},    {6, "Fail", " F"},     {7, "Exempt", " E"},   {4, "10:15-10", " 1"},
  };
  // Ten slots make "10:15-10" a slot value in element 2, giving "10". Element 4 takes no slots, so
  // the same text gives a blank and its first character.
  for (const Case& c : cases) EXPECT_EQ(element_code(c.n, c.value, 10), c.code) << c.value << " in " << c.n;
}

// Masks add 1, 2, 4 for 1A to 1C, 8 for 2, 16 and 32 for 3A and 3B, 64 and 128 for 4A and 4B. So
// 58 is 1B, 2, 3A and 3B, while 251 is everything but 1C and stops at "Advanced".
TEST(Classes, TheClassOfAMask) {
  struct Case {
    Mask mask;
    const char* cls;
  } cases[] = {
      {0, "None"},         {1, "None"},       {9, "Novice"},     {24, "Tech"},
      {8 | 16 | 1, "TechPlus"}, {24 | 2, "TechPlus"},  // 1B implies 1A; 3B is missing for General
      {58, "General"},     {4 | 8 | 16 | 32, "General"},  // 1C implies 1B
      {122, "Advanced"},   {254, "Extra"},   {252, "Extra"},    {255, "Extra"},
      {251, "Advanced"},   // 1C missing
  };
  for (const Case& c : cases) EXPECT_EQ(class_of_mask(c.mask).trimmed(), c.cls) << int(c.mask);
  EXPECT_EQ(class_mask("TechPlus"), 25);
  // A name that is not a class covers no elements.
  EXPECT_EQ(class_mask("VOIDVOID"), 0);
}

// Credit and CSCE dates raise the class, passes do not: "Novice" (9) with a date in 3A (16) makes
// 25, "TechPlus", while "None" with passes in 2 and 3A stays "None". Tidying blanks wanted values
// that the class or a higher code speed passed already covers.
TEST(Classes, TheEffectiveClassAndTheTidyingOfValues) {
  struct Case {
    const char* what;
    const char* held;
    Elements e;
    const char* effective;
    Elements tidied;
  } cases[] = {
      {"no licence, passes 2 and 3A", "None", elements({"", "", "", "Pass", "Pass"}), "None",
       elements({"", "", "", "Pass", "Pass"})},
      {"Novice with a CSCE for 3A", "Novice", elements({"", "", "", "", "06/01/91"}), "TechPlus",
       elements({"", "", "", "", "06/01/91"})},
      {"Tech with Wants in 3A: covered", "Tech", elements({"", "", "", "", "Wants", "Wants"}), "Tech",
       elements({"", "", "", "", "", "Wants"})},
      {"Tech with credit for 1B", "Tech", elements({"", "Credit"}), "TechPlus", elements({"", "Credit"})},
      {"General with a slot for 1C", "General", elements({"", "", "10:15-2", "", "", "", "Wants"}), "General",
       elements({"", "", "10:15-2", "", "", "", "Wants"})},
      {"Advanced with credit for 1C and 4B", "Advanced",
       elements({"", "", "Credit", "", "", "", "", "06/01/91"}), "Extra",
       elements({"", "", "Credit", "", "", "", "", "06/01/91"})},
      {"a pass in 1C clears the lower speeds wanted", "None", elements({"Wants", "10:15-2", "Pass"}), "None",
       elements({"", "", "Pass"})},
      {"a pass in 1B clears 1A", "None", elements({"10:15-1", "Pass", "Wants"}), "None",
       elements({"", "Pass", "Wants"})},
  };
  for (const Case& c : cases) {
    // Works on a copy because effective_class changes the values in place, and the original is
    // needed below to tell whether anything was cleared.
    Elements e = c.e;
    const Effective r = effective_class(c.held, e, 3);
    EXPECT_EQ(r.cls.trimmed(), c.effective) << c.what;
    EXPECT_EQ(e, c.tidied) << c.what;
    EXPECT_EQ(r.cleared, e != c.e) << c.what;
  }
}

}  // namespace
}  // namespace koba::elements
