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
  p.help_loaded = true;
  std::ifstream in(p.folder + "/" + p.help_file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '!') continue;
    if (!line.empty() && line[0] == '@') {
      p.help_topics.emplace_back(topic_key(line.substr(1)), std::vector<std::string>{});
    } else if (!p.help_topics.empty()) {
      p.help_topics.back().second.push_back(line);
    }
  }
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

void show_help(Program& p, std::string_view topic) {
  if (topic.empty()) topic = "KEYS";
  std::vector<std::string> lines = help_text(p, topic);
  if (lines.empty()) {
    lines = {p.help_topics.empty() ? "The help file " + p.help_file + " cannot be read."
                                   : std::string("No help is available for this item.")};
  }
  constexpr int kRows = 20, kCols = 74, kShown = kRows - 4, kWidth = kCols - 3;
  lines = fitted(lines, kWidth);
  constexpr screen::Attr kHelpAttr{screen::Color::Black, screen::Color::Cyan};
  screen::Window w(p.screen(), kRows, kCols, kHelpAttr, screen::Frame::Single);
  const bool saved_cursor = p.screen().cursor_visible();
  p.screen().set_cursor(1, 1, false);
  const std::string title = " Help: " + topic_key(topic) + " ";
  int top = 0;
  const int last_top = std::max(0, static_cast<int>(lines.size()) - kShown);
  for (;;) {
    w.put_centred(1, title);
    for (int i = 0; i < kShown; ++i) {
      std::string text = top + i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(top + i)] : "";
      text.resize(kWidth, ' ');
      w.put(2 + i, 3, text);
    }
    w.put_centred(kRows - 1, last_top > 0 ? "PgUp/PgDn to scroll, Esc to return" : "Esc to return");
    const Key k = p.read_key();
    if (k.code == Key::Esc || k.code == Key::CtrlEsc || k.code == Key::Enter) break;
    if (k.code == Key::Down) top = std::min(last_top, top + 1);
    if (k.code == Key::Up) top = std::max(0, top - 1);
    if (k.code == Key::PgDn) top = std::min(last_top, top + kShown);
    if (k.code == Key::PgUp) top = std::max(0, top - kShown);
  }
  p.screen().set_cursor(p.screen().cursor_row(), p.screen().cursor_col(), saved_cursor);
}

}  // namespace koba::frame
