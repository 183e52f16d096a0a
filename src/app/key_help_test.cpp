// Every key a form's or a list's key-help line names is one the screen has, and every label of
// a list's key names that key and stands clear of the other labels of its line.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "candidates/candidate_lists.h"
#include "candidates/phone_list.h"
#include "candidates/registration.h"
#include "certificates/form_lists.h"
#include "examiners/attending.h"
#include "examiners/register.h"
#include "examiners/vec_list.h"
#include "fees/refunds.h"
#include "frame/browse.h"
#include "frame/form.h"
#include "grading/element_status.h"
#include "grading/update_status.h"
#include "history/candidate_history.h"
#include "places/locations.h"
#include "sessions/configuration.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"
#include "support/folder_station.h"

namespace koba::app {
namespace {

using screen::Key;

// The keys a text names as the key-help lines write them: "Alt-P ..." or "ALT-P ...", a further
// Alt key by its letter after a comma ("Alt-L Lookup,M Misc"), and "Ins to", "Del to",
// "Enter to", "CNTL-Enter to", "Escape to".
std::vector<Key> keys_named(std::string_view text) {
  // The word "to" is part of each pattern, so that a column heading or prompt such as "Enter CSCE
  // Date" is not taken for a key.
  constexpr std::pair<std::string_view, Key::Named> kWords[] = {
      {"Ins to", Key::Ins}, {"Del to", Key::Del}, {"Enter to", Key::Enter}, {"CNTL-Enter to", Key::CtrlEnter},
      {"Escape to", Key::Esc}};
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looking only at word starts keeps "CNTL-Enter to" from also naming Enter, whose E follows a
    // hyphen there.
    const bool word_start = i == 0 || text[i - 1] == ' ';
    const std::string_view rest = text.substr(i);
    // The size check comes before rest[4] is read: "Alt-L" is just long enough, with 5 characters.
    if (word_start && (rest.starts_with("Alt-") || rest.starts_with("ALT-")) && rest.size() > 4 && letter(rest[4])) {
      keys.push_back(Key::alt(rest[4]));
    } else if (rest.size() > 2 && rest[0] == ',' && letter(rest[1]) && rest[2] == ' ') {
      // The further key follows a comma and not a blank, so it is looked for outside word starts.
      // In "Alt-L Lookup,M Misc" the comma, the capital and the blank after it give Alt-M.
      keys.push_back(Key::alt(rest[1]));
    } else if (word_start) {
      for (const auto& [word, key] : kWords) {
        if (rest.starts_with(word)) keys.push_back(key);
      }
    }
  }
  // In the order of the text and with repeats kept, so callers can compare the list exactly.
  return keys;
}

TEST(KeyHelpTest, TheLabelsAreReadAsTheScreensWriteThem) {
  // The text has a capital T and the expected key a small one: both must give the same key for
  // this to hold.
  EXPECT_EQ(keys_named("Alt-T Wants 2 & 3A"), std::vector<Key>{Key::alt('t')});
  EXPECT_EQ(keys_named("ALT-P to  Print"), std::vector<Key>{Key::alt('p')});
  EXPECT_EQ(keys_named("Alt-L Lookup,M Misc"), (std::vector<Key>{Key::alt('l'), Key::alt('m')}));
  EXPECT_EQ(keys_named("Ins to Add    CNTL-Enter to Select   Del to Delete"),
            (std::vector<Key>{Key::Ins, Key::CtrlEnter, Key::Del}));
  EXPECT_EQ(keys_named("Escape to Abort        Enter to Continue"), (std::vector<Key>{Key::Esc, Key::Enter}));
  // Headings and prompts from the screens, which must name no key at all.
  EXPECT_TRUE(keys_named("Last Name            First Name  M      Call").empty());
  EXPECT_TRUE(keys_named("Enter CSCE Date").empty());
}

// Checks screen definitions without drawing them: the keys their texts name against the keys they
// handle, and the places of their labels against each other. The fixed date keeps the screens
// independent of the day the test runs.
struct KeyHelpScreensTest : FolderStationTest {
  KeyHelpScreensTest() : FolderStationTest(platform::day_from_ymd(2026, 6, 15)) {}

  // Every key the texts name is in `handled`.
  static void expect_handled(std::string_view screen, const std::vector<frame::TextDef>& texts,
                             const std::set<int>& handled) {
    for (const frame::TextDef& t : texts) {
      for (const Key k : keys_named(t.text)) {
        EXPECT_TRUE(handled.contains(k.code)) << screen << ": \"" << t.text << "\" names " << screen::key_name(k);
      }
    }
  }
  // Each label names its own key alone, within the box, apart from the other labels of its row.
  static void expect_labels(std::string_view screen, int cols, const std::vector<std::pair<Key, frame::TextDef>>& keys) {
    // For each row, which columns are already covered by a label; the rows are made as labels turn
    // up on them.
    std::map<int, std::vector<bool>> used;
    for (const auto& [key, label] : keys) {
      // Row 0 marks a key without a label of its own on the screen, so there is nothing to place.
      if (label.row == 0) continue;
      // Compared with a list of exactly one key, so a label that names no key, a wrong one or a
      // second one fails.
      EXPECT_EQ(keys_named(label.text), std::vector<Key>{key}) << screen << ": \"" << label.text << "\"";
      // try_emplace makes an empty row the first time and gives back the existing one afterwards,
      // so the marks of earlier labels are kept.
      std::vector<bool>& row = used.try_emplace(label.row, static_cast<std::size_t>(cols), false).first->second;
      EXPECT_GE(label.col, 2) << screen << ": \"" << label.text << "\"";
      // The last character stands at col + size - 1, which keeps the box's last column free. In a
      // box of 78, a label of 10 characters may start at 68 and end at 77, but not start at 69.
      EXPECT_LE(label.col + static_cast<int>(label.text.size()), cols) << screen << ": \"" << label.text << "\"";
      // The loop is bounded by cols as well, because a failed EXPECT above does not stop the test
      // and the label could run past the end of the row.
      for (int c = label.col; c < label.col + static_cast<int>(label.text.size()) && c < cols; ++c) {
        EXPECT_FALSE(row[static_cast<std::size_t>(c)]) << screen << ": \"" << label.text << "\" overlaps";
        row[static_cast<std::size_t>(c)] = true;
      }
    }
  }

  void check(std::string_view screen, const frame::FormDef& d) {
    // These four count as handled on any form; the others have to be among its hot keys.
    std::set<int> handled = {Key::Enter, Key::CtrlEnter, Key::Esc, Key::CtrlEsc};
    for (const frame::HotKey& k : d.hot_keys) handled.insert(k.key.code);
    expect_handled(screen, d.texts, handled);
  }

  void check(std::string_view screen, const frame::BrowseDef& d) {
    std::set<int> handled = {Key::Esc, Key::CtrlEsc};
    // Ins, Enter and Del count only if the list has an update and allows that operation. A help
    // line offering "Del to Delete" on a list without deletion therefore fails.
    if (d.update && d.can_insert) handled.insert(Key::Ins);
    if (d.update && d.can_change) handled.insert({Key::Enter, Key::CtrlEnter});
    if (d.update && d.can_delete) handled.insert(Key::Del);
    std::vector<frame::TextDef> labels = d.texts;
    std::vector<std::pair<Key, frame::TextDef>> keys;
    for (const frame::ListKey& k : d.keys) {
      // A key without an action is not counted as handled, but its label is still collected below,
      // so a label for a key that does nothing is reported.
      if (k.run) handled.insert(k.key.code);
      labels.push_back(k.label);
      keys.emplace_back(k.key, k.label);
    }
    expect_handled(screen, labels, handled);
    expect_labels(screen, d.cols, keys);
  }
};

TEST_F(KeyHelpScreensTest, EveryKeyALineNamesIsOneTheScreenHas) {
  frame::Program& q = p();
  store::SessionRecord session;  // the session lists' and the session form's record
  store::DefaultsRecord configuration;
  check("registration", candidates::registration_form(q));
  check("full record", candidates::full_record_form(q));
  check("filing items", candidates::filing_items_form(q));
  check("telephones", candidates::phone_form(q));
  check("graders' form", grading::update_form(q));
  check("history record", history::history_form(q));
  check("history filing items", history::history_items_form(q.VIC));
  check("attending examiner", examiners::attending_form(q));
  check("examiner", examiners::examiner_form(q));
  check("session", sessions::session_form(session));
  check("place", places::city_form(q));

  // From here on the definitions are lists, so the other overload of check runs, which also tests
  // where the labels stand.
  check("candidates", candidates::candidate_list(q));
  check("phone list", candidates::phone_list(q));
  check("update candidate status", grading::update_list(q));
  check("certificates", certificates::certificate_list(q));
  check("forms 610", certificates::form610_list(q));
  check("refunds", fees::refund_list(q));
  check("history", history::history_list(q));
  check("places", places::city_list(q));
  check("sessions", sessions::session_list(q, session, 0));
  // The marking list needs a set of marks to work on; a new one will do, as only its keys and
  // texts are looked at.
  check("marking", sessions::marking_list(q, session, std::make_shared<sessions::Marking>()));
  check("configurations", sessions::configuration_list(configuration));
  check("attending examiners", examiners::attending_list(q));
  check("examiners", examiners::examiner_list(q));
  check("coordinators", examiners::vec_list());

  // The Element Status browse handles its own keys from the table it draws them from.
  expect_labels("element status", 78, grading::element_status_keys());
}

}  // namespace
}  // namespace koba::app
