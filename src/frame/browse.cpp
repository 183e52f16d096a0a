#include "frame/browse.h"

#include <algorithm>

namespace koba::frame {

using screen::Key;

namespace {
constexpr screen::Attr kListAttr{screen::Color::White, screen::Color::Blue};
}

Browse::Browse(Program& program, const BrowseDef& d) : p(program), def(d) {}

store::RecordFile& Browse::file() const { return p.file(def.file); }

store::RecNo Browse::highlighted() const {
  if (rows_.empty()) return 0;
  return rows_[static_cast<std::size_t>(std::clamp(bar_, 0, static_cast<int>(rows_.size()) - 1))];
}

void Browse::first_page() {
  rows_.clear();
  file().clear(store::Fill::Lowest);
  file().set(def.key);
  while (static_cast<int>(rows_.size()) < def.page_rows && file().next()) rows_.push_back(file().recno());
  bar_ = 0;
}

void Browse::last_page() {
  rows_.clear();
  file().clear(store::Fill::Highest);
  file().set(def.key);
  while (static_cast<int>(rows_.size()) < def.page_rows && file().previous()) rows_.push_back(file().recno());
  std::reverse(rows_.begin(), rows_.end());
  bar_ = std::max(0, static_cast<int>(rows_.size()) - 1);
}

bool Browse::fill_from(store::RecNo r) {
  rows_.clear();
  if (!file().get_recno(r)) return false;
  file().set(def.key, r);
  while (static_cast<int>(rows_.size()) < def.page_rows && file().next()) rows_.push_back(file().recno());
  return !rows_.empty();
}

void Browse::rebuild_at(store::RecNo r) {
  const int wanted_bar = bar_;
  if (!file().get_recno(r)) {
    first_page();
    return;
  }
  // The records before r that keep it under the bar, then r and the records after it.
  std::vector<store::RecNo> before;
  file().set(def.key, r);
  (void)file().previous();  // r itself
  while (static_cast<int>(before.size()) < wanted_bar && file().previous()) before.push_back(file().recno());
  std::reverse(before.begin(), before.end());
  rows_ = before;
  (void)file().get_recno(r);
  file().set(def.key, r);
  while (static_cast<int>(rows_.size()) < def.page_rows && file().next()) rows_.push_back(file().recno());
  // Near the end of the file: fill the page from above.
  if (static_cast<int>(rows_.size()) < def.page_rows && !rows_.empty()) {
    (void)file().get_recno(rows_.front());
    file().set(def.key, rows_.front());
    (void)file().previous();
    while (static_cast<int>(rows_.size()) < def.page_rows && file().previous()) {
      rows_.insert(rows_.begin(), file().recno());
    }
  }
  bar_ = static_cast<int>(std::find(rows_.begin(), rows_.end(), r) - rows_.begin());
}

bool Browse::step_down() {
  if (rows_.empty()) return false;
  if (bar_ + 1 < static_cast<int>(rows_.size())) {
    ++bar_;
    return true;
  }
  if (!file().get_recno(rows_.back())) return false;
  file().set(def.key, rows_.back());
  (void)file().next();  // the last row itself
  if (!file().next()) return false;
  rows_.push_back(file().recno());
  if (static_cast<int>(rows_.size()) > def.page_rows) rows_.erase(rows_.begin());
  bar_ = static_cast<int>(rows_.size()) - 1;
  return true;
}

bool Browse::step_up() {
  if (rows_.empty()) return false;
  if (bar_ > 0) {
    --bar_;
    return true;
  }
  if (!file().get_recno(rows_.front())) return false;
  file().set(def.key, rows_.front());
  (void)file().previous();
  if (!file().previous()) return false;
  rows_.insert(rows_.begin(), file().recno());
  if (static_cast<int>(rows_.size()) > def.page_rows) rows_.pop_back();
  bar_ = 0;
  return true;
}

void Browse::page_down() {
  if (rows_.empty() || !file().get_recno(rows_.back())) return;
  file().set(def.key, rows_.back());
  (void)file().next();
  std::vector<store::RecNo> next;
  while (static_cast<int>(next.size()) < def.page_rows && file().next()) next.push_back(file().recno());
  if (next.empty()) {
    bar_ = static_cast<int>(rows_.size()) - 1;
  } else if (static_cast<int>(next.size()) < def.page_rows) {
    last_page();
  } else {
    rows_ = next;
  }
}

void Browse::page_up() {
  if (rows_.empty() || !file().get_recno(rows_.front())) return;
  file().set(def.key, rows_.front());
  (void)file().previous();
  std::vector<store::RecNo> prev;
  while (static_cast<int>(prev.size()) < def.page_rows && file().previous()) prev.push_back(file().recno());
  if (prev.empty()) {
    bar_ = 0;
  } else if (static_cast<int>(prev.size()) < def.page_rows) {
    first_page();
  } else {
    std::reverse(prev.begin(), prev.end());
    rows_ = prev;
  }
}

void Browse::locate(std::string_view text) {
  file().clear();
  def.locator->set_key(p, text);
  file().set(def.key);
  rows_.clear();
  while (static_cast<int>(rows_.size()) < def.page_rows && file().next()) rows_.push_back(file().recno());
  bar_ = 0;
  if (rows_.empty()) last_page();
}

void Browse::redraw() {
  screen::Window& w = *window_;
  for (int i = 0; i < def.page_rows; ++i) w.put(def.first_row + i, 2, std::string(static_cast<std::size_t>(def.cols - 2), ' '));
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (!file().get_recno(rows_[static_cast<std::size_t>(i)])) continue;
    def.draw_row(*this, def.first_row + i);
  }
  if (!rows_.empty()) w.paint(def.first_row + bar_, def.bar_col, def.bar_width, screen::kBarAttr);
  if (def.locator) {
    std::string shown = lookup_;
    shown.resize(static_cast<std::size_t>(def.locator->width), ' ');
    w.put(def.locator->row, def.locator->col, shown);
  }
  if (def.draw_extra) def.draw_extra(*this);
  // The buffer holds the highlighted record between keys, as the update procedures expect.
  if (!rows_.empty()) (void)file().get_recno(highlighted());
}

void Browse::run_update(int action) {
  if (!def.update || (action == 1 && !def.can_insert) || (action == 2 && !def.can_change) ||
      (action == 3 && !def.can_delete)) {
    p.beep();
    return;
  }
  const bool selecting = p.gAction == 4;
  if (action != 1 && rows_.empty()) {
    p.beep();
    return;
  }
  store::RecNo neighbour = 0;
  if (action == 1) {
    file().clear();
  } else {
    (void)file().get_recno(highlighted());
    const auto at = static_cast<std::size_t>(bar_);
    if (at + 1 < rows_.size()) {
      neighbour = rows_[at + 1];
    } else if (at > 0) {
      neighbour = rows_[at - 1];
    }
  }
  const std::string saved_help = p.help_topic;
  p.gAction = static_cast<Short>(action);
  def.update(p);
  p.help_topic = saved_help;
  const bool written = p.gAction == 0;
  if (written) {
    const store::RecNo r = file().recno();
    if (action == 3) {
      if (neighbour != 0) {
        rebuild_at(neighbour);
      } else {
        first_page();
      }
    } else {
      rebuild_at(r);
    }
  } else if (!rows_.empty() && !file().get_recno(highlighted())) {
    first_page();
  }
  closing_ = written && def.close_after_update && !selecting;
  p.gAction = selecting ? 4 : static_cast<Short>(written ? 0 : action);
}

void Browse::run() {
  const bool selecting = p.gAction == 4;
  const screen::Rect r = def.top > 0 ? screen::Rect{def.top, def.left, def.rows, def.cols}
                                     : screen::centred(def.rows, def.cols);
  window_ = std::make_unique<screen::Window>(p.screen(), r, kListAttr, screen::Frame::Double);
  const std::string saved_help = p.help_topic;
  p.help_topic = def.help;
  auto leave = [&] {
    p.help_topic = saved_help;
    window_.reset();
  };
  if (def.title_col == 0) {
    window_->put_centred(def.title_row, def.title);
  } else {
    window_->put(def.title_row, def.title_col, def.title);
  }
  for (const auto& t : def.texts) window_->put(t.row, t.col, t.text);
  if (def.start_at_buffer) {
    file().set(def.key);
    while (static_cast<int>(rows_.size()) < def.page_rows && file().next()) rows_.push_back(file().recno());
    if (rows_.empty()) last_page();
  } else {
    first_page();
  }
  if (rows_.empty()) {
    redraw();
    run_update(1);
    if (closing_) return leave();
  }
  for (;;) {
    redraw();
    const Key k = p.read_key();
    if (def.locator) {
      if (k.printable()) {
        if (static_cast<int>(lookup_.size()) < def.locator->width) lookup_ += static_cast<char>(k.code);
        locate(lookup_);
        continue;
      }
      if (k.code == Key::Backspace) {
        if (!lookup_.empty()) lookup_.pop_back();
        locate(lookup_);
        continue;
      }
      lookup_.clear();
    }
    switch (k.code) {
      case Key::Up: if (!step_up()) p.beep(); break;
      case Key::Down: if (!step_down()) p.beep(); break;
      case Key::PgUp: page_up(); break;
      case Key::PgDn: page_down(); break;
      case Key::CtrlPgUp:
      case Key::Home: first_page(); break;
      case Key::CtrlPgDn:
      case Key::End: last_page(); break;
      case Key::Esc:
      case Key::CtrlEsc: return leave();
      case Key::Enter:
      case Key::CtrlEnter:
        if (selecting) {
          if (rows_.empty()) {
            p.beep();
            break;
          }
          (void)file().get_recno(highlighted());
          p.gAction = 0;
          return leave();
        }
        run_update(2);
        break;
      case Key::Ins: run_update(1); break;
      case Key::Del: run_update(3); break;
      default: {
        bool handled = false;
        for (const auto& [key, fn] : def.keys) {
          if (key == k) {
            fn(*this);
            handled = true;
            break;
          }
        }
        if (!handled) p.beep();
      }
    }
    if (closing_) return leave();
  }
}

void run_browse(Program& p, const BrowseDef& def) {
  Browse b(p, def);
  b.run();
}

}  // namespace koba::frame
