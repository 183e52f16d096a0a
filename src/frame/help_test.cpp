#include "frame/help.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::frame {
namespace {

struct HelpTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s{folder.path(), clock};
  void SetUp() override {
    std::ofstream(folder.path() + "/KOBA.HLP") << "@KEYS\nKeys used everywhere\n@MAIN\nThe main menu.\n"
                                                 "@IMPORT\nImporting a session file.\n@IMEXPORT\nImport, export, sort.\n";
    s.p.console.set_help([this] { show_help(s.p, s.p.help_topic); });
  }
  // The highlighted topic of the list: the row drawn in the list's colours.
  static std::string chosen(const screen::Screen& sc) {
    for (int r = 1; r <= screen::kRows; ++r) {
      for (int c = 1; c <= screen::kCols; ++c) {
        if (sc.at(r, c).attr.bg == screen::Color::Blue && sc.at(r, c).ch != U' ') {
          std::string t = sc.text(r, c, 30);
          return t.substr(0, t.find(' '));
        }
      }
    }
    return {};
  }
};

TEST_F(HelpTest, F1InAHelpWindowOpensTheListOfEveryTopic) {
  s.p.help_topic = "IMPORT";
  s.term.keys("F1");
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Importing a session file."));
    EXPECT_TRUE(shows(sc, "F1 for all topics, Esc to return"));
  });
  s.term.keys("F1");
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Help topics"));
    // Each with the first line of its text, which says what it is about.
    const std::pair<std::string, std::string> topics[] = {{"KEYS", "Keys used everywhere"},
                                                          {"MAIN", "The main menu."},
                                                          {"IMPORT", "Importing a session file."},
                                                          {"IMEXPORT", "Import, export, sort."}};
    for (const auto& [name, title] : topics) {
      const std::string row = name + std::string(13 - name.size(), ' ') + title;
      EXPECT_TRUE(shows(sc, row)) << row;
    }
    EXPECT_EQ(chosen(sc), "KEYS");
  });
  // A letter finds the next topic that begins with it; Enter reads it.
  s.term.keys("i i");
  s.term.then([](const screen::Screen& sc) { EXPECT_EQ(chosen(sc), "IMEXPORT"); });
  s.term.keys("Enter");
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Import, export, sort."));
    EXPECT_TRUE(shows(sc, "Esc for the list of topics"));
  });
  // Esc goes back to the list, where Home and Down reach the main menu's topic.
  s.term.keys("Esc Home Down");
  s.term.then([](const screen::Screen& sc) { EXPECT_EQ(chosen(sc), "MAIN"); });
  s.term.keys("Enter");
  s.term.then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "The main menu.")); });
  // F1 there goes back to the list too; Esc leaves the list and with it the help.
  s.term.keys("F1");
  s.term.then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Help topics")); });
  s.term.keys("Esc");
  s.term.then([](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "Help")); });
  s.term.keys("Enter");
  EXPECT_EQ(s.p.read_key().code, screen::Key::Enter) << "the key after the help is the screen's again";
  EXPECT_EQ(s.term.leftover(), "");
}

}  // namespace
}  // namespace koba::frame
