#include "frame/help.h"

#include <algorithm>
#include <fstream>

#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::frame {

using screen::Key;

namespace {

std::string topic_key(std::string_view name) { return platform::upper(platform::trim(name)); }

void load(Program& p) {
  if (p.help_loaded) return;
  // Set before the file is opened, so a missing file is tried once and simply leaves the topic
  // list empty.
  p.help_loaded = true;
  std::ifstream in(p.folder + "/" + p.help_file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '!') continue;
    if (!line.empty() && line[0] == '@') {
      p.help_topics.emplace_back(topic_key(line.substr(1)), std::vector<std::string>{});
    } else if (!p.help_topics.empty()) {
      // Text ahead of the first "@" line belongs to no topic and is dropped.
      p.help_topics.back().second.push_back(line);
    }
  }
  // A topic holding nothing but blank lines ends up empty, which show_help treats like an unknown
  // one.
  for (auto& [name, lines] : p.help_topics) {
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  }
}

// Where the continuation of a long help line starts: under the second column of a table row
// (text after two blanks), otherwise under the line's own text.
std::size_t continuation_indent(const std::u32string& line, std::size_t width) {
  const std::size_t lead = std::min(line.find_first_not_of(U' '), line.size());
  for (std::size_t i = lead + 2; i < std::min(line.size(), width); ++i) {
    if (line[i] != U' ' && line[i - 1] == U' ' && line[i - 2] == U' ') return i < width / 2 ? i : lead;
  }
  return lead < width / 2 ? lead : 0;
}

// The lines as the box shows them: one longer than the box (in characters) is broken at its last
// blank that fits (at the edge when there is none), and goes on indented (continuation_indent).
std::vector<std::string> fitted(const std::vector<std::string>& lines, std::size_t width) {
  std::vector<std::string> out;
  for (const std::string& text : lines) {
    std::u32string line = platform::characters(text);
    const std::size_t indent = continuation_indent(line, width);
    while (line.size() > width) {
      std::size_t cut = line.rfind(U' ', width);
      if (cut == std::u32string::npos || cut <= indent) cut = width;
      out.push_back(platform::utf8(std::u32string_view(line).substr(0, cut)));
      const std::size_t rest = line.find_first_not_of(U' ', cut);
      line = rest == std::u32string::npos ? std::u32string() : std::u32string(indent, U' ') + line.substr(rest);
    }
    out.push_back(platform::utf8(line));
  }
  return out;
}

}  // namespace

std::vector<std::string> help_text(Program& p, std::string_view topic) {
  load(p);
  const std::string key = topic_key(topic);
  for (const auto& [name, lines] : p.help_topics) {
    if (name == key) return lines;
  }
  return {};
}

namespace {

constexpr screen::Attr kHelpAttr{screen::Color::Black, screen::Color::Cyan};
constexpr screen::Attr kChosenAttr{screen::Color::White, screen::Color::Blue};
// The keys lines of the two boxes, as they show them.
constexpr std::string_view kScrollKeys = "PgUp/PgDn to scroll, F1 for all topics, Esc to return";
constexpr std::string_view kTopicKeys = "F1 for all topics, Esc to return";
constexpr std::string_view kBackKeys = "PgUp/PgDn to scroll, Esc for the list of topics";
constexpr std::string_view kBackOnlyKeys = "Esc for the list of topics";
constexpr std::string_view kTextScrollKeys = "PgUp/PgDn to scroll, Esc to return";
constexpr std::string_view kTextKeys = "Esc to return";
constexpr std::string_view kListTitle = " Help topics ";
constexpr std::string_view kListKeys = "Enter to read, a letter to find, Esc to return";

// What the keys line of the box offers.
enum class BoxKeys : std::uint8_t {
  Text,      // any text: Esc returns
  Help,      // a topic: F1 opens the list of topics
  FromList,  // a topic the list opened: Esc and F1 go back to it
};

// Shows lines under a title in the help box until Esc, Enter or (for a topic) F1 closes it; true
// when F1 did.
bool text_box(Program& p, std::string_view title, std::vector<std::string> lines, BoxKeys keys) {
  constexpr int kRows = 20, kCols = 74, kShown = kRows - 4, kWidth = kCols - 3;
  lines = fitted(lines, kWidth);
  screen::Window w(p.screen(), kRows, kCols, kHelpAttr, screen::Frame::Single);
  const std::string shown_title = " " + std::string(title) + " ";
  int top = 0;
  const int last_top = std::max(0, static_cast<int>(lines.size()) - kShown);
  const bool scrolls = last_top > 0;
  const std::string_view keys_line = keys == BoxKeys::Help     ? (scrolls ? kScrollKeys : kTopicKeys)
                                     : keys == BoxKeys::FromList ? (scrolls ? kBackKeys : kBackOnlyKeys)
                                                                 : (scrolls ? kTextScrollKeys : kTextKeys);
  for (;;) {
    w.put_centred(1, shown_title);
    for (int i = 0; i < kShown; ++i) {
      std::string text = top + i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(top + i)] : "";
      text.resize(kWidth, ' ');
      w.put(2 + i, 3, text);
    }
    w.put_centred(kRows - 1, keys_line);
    const Key k = p.read_key();
    if (k.code == Key::F1 && keys != BoxKeys::Text) return true;
    if (k.code == Key::Esc || k.code == Key::CtrlEsc || k.code == Key::Enter) return false;
    if (k.code == Key::Down) top = std::min(last_top, top + 1);
    if (k.code == Key::Up) top = std::max(0, top - 1);
    if (k.code == Key::PgDn) top = std::min(last_top, top + kShown);
    if (k.code == Key::PgUp) top = std::max(0, top - kShown);
  }
}

// Shows one topic; `from_list` when the list of topics opened it (F1 and Esc go back to it).
// True when the operator asked for the list of topics.
bool show_topic(Program& p, std::string_view topic, bool from_list) {
  if (topic.empty()) topic = "KEYS";
  std::vector<std::string> lines = help_text(p, topic);
  if (lines.empty()) {
    lines = {p.help_topics.empty() ? "The help file " + p.help_file + " cannot be read."
                                   : std::string("No help is available for this item.")};
  }
  const bool f1 = text_box(p, "Help: " + topic_key(topic), std::move(lines), from_list ? BoxKeys::FromList : BoxKeys::Help);
  return f1 && !from_list;
}

}  // namespace

void show_topics(Program& p) {
  load(p);
  if (p.help_topics.empty()) return;
  constexpr int kRows = 20, kCols = 66, kShown = kRows - 4, kNameWidth = 14;
  const int count = static_cast<int>(p.help_topics.size());
  screen::Window w(p.screen(), kRows, kCols, kHelpAttr, screen::Frame::Single);
  int at = 0, top = 0;
  for (;;) {
    top = std::clamp(top, std::max(0, at - kShown + 1), at);
    w.put_centred(1, kListTitle);
    for (int i = 0; i < kShown; ++i) {
      const int n = top + i;
      std::string text;
      if (n < count) {
        // The topic's name, and its first line, which says what it is about.
        const auto& [name, lines] = p.help_topics[static_cast<std::size_t>(n)];
        text = " " + name;
        text.resize(kNameWidth, ' ');
        if (!lines.empty()) {
          const std::string& first = lines.front();
          text += first.substr(std::min(first.find_first_not_of(' '), first.size()));
        }
      }
      text.resize(kCols - 4, ' ');
      w.put(2 + i, 3, text, n == at ? kChosenAttr : kHelpAttr);
    }
    w.put_centred(kRows - 1, kListKeys);
    const Key k = p.read_key();
    if (k.code == Key::Esc || k.code == Key::CtrlEsc) return;
    if (k.code == Key::Enter) (void)show_topic(p, p.help_topics[static_cast<std::size_t>(at)].first, true);
    if (k.code == Key::Down) at = std::min(count - 1, at + 1);
    if (k.code == Key::Up) at = std::max(0, at - 1);
    if (k.code == Key::PgDn) at = std::min(count - 1, at + kShown);
    if (k.code == Key::PgUp) at = std::max(0, at - kShown);
    if (k.code == Key::Home || k.code == Key::CtrlPgUp) at = 0;
    if (k.code == Key::End || k.code == Key::CtrlPgDn) at = count - 1;
    // A letter: the next topic that begins with it.
    if (k.code >= 'A' && k.code <= 'z' && std::isalpha(static_cast<unsigned char>(k.code))) {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(k.code)));
      for (int step = 1; step <= count; ++step) {
        const int n = (at + step) % count;
        if (p.help_topics[static_cast<std::size_t>(n)].first.front() == letter) {
          at = n;
          break;
        }
      }
    }
  }
}

void show_help(Program& p, std::string_view topic) {
  const bool saved_cursor = p.screen().cursor_visible();
  p.screen().set_cursor(1, 1, false);
  if (show_topic(p, topic, false)) show_topics(p);
  p.screen().set_cursor(p.screen().cursor_row(), p.screen().cursor_col(), saved_cursor);
}

void show_text(Program& p, std::string_view title, std::vector<std::string> lines) {
  const bool saved_cursor = p.screen().cursor_visible();
  p.screen().set_cursor(1, 1, false);
  (void)text_box(p, title, std::move(lines), BoxKeys::Text);
  p.screen().set_cursor(p.screen().cursor_row(), p.screen().cursor_col(), saved_cursor);
}

}  // namespace koba::frame
