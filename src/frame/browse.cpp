/*
 * Runs a scrolling list over one key of a record file, holding a single page of record images in
 * memory. Each move positions the file just before or after a held row, reads the rows it lacks
 * and replaces the page; redraw then copies each image back into the file's one buffer for the
 * callbacks to draw. That buffer is shared with the filter, the locator and the update procedure,
 * so its content changes with nearly every step, and redraw ends by putting the highlighted record
 * back. A failed read sets a flag that survives until the key loop reports it, and the movement
 * code checks it to tell an error from the end of the file.
 */
#include "frame/browse.h"

#include <algorithm>
#include <cstring>

#include "frame/messages.h"
#include "platform/utf8.h"

namespace koba::frame {

using screen::Key;

namespace {
constexpr screen::Attr kListAttr{screen::Color::White, screen::Color::Blue};

// Running off the end of the file or missing a record is a normal outcome here; other errors count
// as failures.
bool read_failed(const store::RecordFile& f) {
  return f.error() != store::Err::None && f.error() != store::Err::NotAvailable &&
         f.error() != store::Err::RecordNotFound;
}
}  // namespace

// Both arguments are kept as references, so the definition must outlive the list.
Browse::Browse(Program& program, const BrowseDef& d) : p(program), def(d) {}

store::RecordFile& Browse::file() const { return p.file(def.file); }

store::RecNo Browse::highlighted() const {
  if (rows_.empty()) return 0;
  return rows_[static_cast<std::size_t>(std::clamp(bar_, 0, static_cast<int>(rows_.size()) - 1))].recno;
}

// Copies the whole record out of the shared buffer, since the next read overwrites it.
Browse::Row Browse::row_from_buffer() const {
  const auto* b = static_cast<const unsigned char*>(file().buffer());
  return {file().recno(), std::vector<unsigned char>(b, b + file().layout().struct_size)};
}

void Browse::to_buffer(const Row& row) const {
  std::memcpy(file().buffer(), row.image.data(), row.image.size());
}

// Only sets the flag; report_failure is what clears it, so a failure in the middle of a move is
// not lost.
bool Browse::read_ok() {
  if (!read_failed(file())) return true;
  failed_ = true;
  return false;
}

// Records the filter rejects do not count towards n, so a filtered list may read far more than n
// records. Backward reads arrive nearest first and are reversed, so the result is in key order
// either way. Fewer than n rows means the file ended or a read failed.
std::vector<Browse::Row> Browse::read(bool forward, int n) {
  std::vector<Row> rows;
  // Unfiltered, the rows wanted are the rows read: the store reads no more than those ahead.
  if (!def.shows && n > 0) file().expect(n);
  while (static_cast<int>(rows.size()) < n && (forward ? file().next() : file().previous())) {
    if (def.shows && !def.shows(p)) continue;
    rows.push_back(row_from_buffer());
  }
  (void)read_ok();
  if (!forward) std::reverse(rows.begin(), rows.end());
  return rows;
}

// The record number separates rows with equal keys: after record 7 the position is the same key
// with number 8, so its duplicates are neither skipped nor repeated.
void Browse::position_after(const Row& row) {
  to_buffer(row);
  file().set(def.key, row.recno + 1);
}

void Browse::position_before(const Row& row) {
  to_buffer(row);
  file().set(def.key, row.recno - 1);
}

// Lowest values in every key field put the position ahead of the first record; last_page does the
// reverse with the highest.
void Browse::first_page() {
  file().clear(store::Fill::Lowest);
  file().set(def.key);
  rows_ = read(true, def.page_rows);
  bar_ = 0;
}

void Browse::last_page() {
  file().clear(store::Fill::Highest);
  file().set(def.key);
  rows_ = read(false, def.page_rows);
  bar_ = std::max(0, static_cast<int>(rows_.size()) - 1);
}

// With 10 rows and wanted_bar 4, it reads 4 before and 5 after. If only 2 follow, 3 more are read
// from above, so the bar ends on row 7 of a full page.
void Browse::page_around(const Row& at, int wanted_bar) {
  // The rows before `at` that keep it under the bar, then `at` and the rows after it; near the
  // end of the file the page is filled from above.
  position_before(at);
  std::vector<Row> before = read(false, wanted_bar);
  position_after(at);
  std::vector<Row> after = read(true, def.page_rows - 1 - static_cast<int>(before.size()));
  // The refill is skipped after a failure, when a short result does not prove that the file ended.
  if (static_cast<int>(before.size() + after.size()) + 1 < def.page_rows && !failed_) {
    position_before(before.empty() ? at : before.front());
    std::vector<Row> more = read(false, def.page_rows - 1 - static_cast<int>(before.size() + after.size()));
    before.insert(before.begin(), more.begin(), more.end());
  }
  rows_ = std::move(before);
  bar_ = static_cast<int>(rows_.size());
  rows_.push_back(at);
  rows_.insert(rows_.end(), after.begin(), after.end());
}

// Here `at` is only a position and takes no row, so the neighbours may fill the whole page. The
// bar lands on the first row after it, or on the last row when nothing follows.
void Browse::page_near(const Row& at, int wanted_bar) {
  position_before(at);
  std::vector<Row> before = read(false, wanted_bar);
  position_after(at);
  std::vector<Row> after = read(true, def.page_rows - static_cast<int>(before.size()));
  if (static_cast<int>(before.size() + after.size()) < def.page_rows && !failed_) {
    position_before(before.empty() ? at : before.front());
    std::vector<Row> more = read(false, def.page_rows - static_cast<int>(before.size() + after.size()));
    before.insert(before.begin(), more.begin(), more.end());
  }
  rows_ = std::move(before);
  bar_ = after.empty() ? std::max(0, static_cast<int>(rows_.size()) - 1) : static_cast<int>(rows_.size());
  rows_.insert(rows_.end(), after.begin(), after.end());
}

// The filter reads the record from the buffer, so the row is left there afterwards.
bool Browse::shown(const Row& row) const {
  if (!def.shows) return true;
  to_buffer(row);
  return def.shows(p);
}

// A record that is gone sends the list to its first page; a failed read keeps the present rows for
// the error report.
void Browse::rebuild_at(store::RecNo r) {
  if (!file().get_recno(r)) {
    if (read_ok()) first_page();
    return;
  }
  const Row at = row_from_buffer();
  if (!shown(at)) return page_near(at, bar_);
  page_around(at, bar_);
}

void Browse::refill() {
  if (rows_.empty()) return first_page();
  rebuild_at(highlighted());
}

// Inside the page only the bar moves. At the bottom one row is read and the top one dropped once
// the page is over its size. False means the end of the list or a failed read, which the caller
// tells apart by failed_.
bool Browse::step_down() {
  if (rows_.empty()) return false;
  if (bar_ + 1 < static_cast<int>(rows_.size())) {
    ++bar_;
    return true;
  }
  position_after(rows_.back());
  std::vector<Row> next = read(true, 1);
  if (next.empty()) return false;
  rows_.push_back(std::move(next.front()));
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
  position_before(rows_.front());
  std::vector<Row> prev = read(false, 1);
  if (prev.empty()) return false;
  rows_.insert(rows_.begin(), std::move(prev.front()));
  if (static_cast<int>(rows_.size()) > def.page_rows) rows_.pop_back();
  bar_ = 0;
  return true;
}

// The bar keeps its row number unless nothing follows, when it drops to the last row. With 10 rows
// and 3 left to read, the last 7 of this page stay above them.
void Browse::page_down() {
  if (rows_.empty()) return;
  position_after(rows_.back());
  std::vector<Row> next = read(true, def.page_rows);
  if (failed_) return;
  if (next.empty()) {
    bar_ = static_cast<int>(rows_.size()) - 1;
  } else if (static_cast<int>(next.size()) < def.page_rows) {
    // Fewer than a page left: the last page, the rows kept from this one filling it.
    const int keep = def.page_rows - static_cast<int>(next.size());
    // The min keeps the iterator inside a page that holds fewer rows than are to be kept.
    std::vector<Row> page(rows_.end() - std::min<int>(keep, static_cast<int>(rows_.size())), rows_.end());
    page.insert(page.end(), next.begin(), next.end());
    rows_ = std::move(page);
  } else {
    rows_ = std::move(next);
  }
}

// Mirror of page_down: 3 earlier rows are followed by the first 7 of this page, so the list never
// starts with a gap.
void Browse::page_up() {
  if (rows_.empty()) return;
  position_before(rows_.front());
  std::vector<Row> prev = read(false, def.page_rows);
  if (failed_) return;
  if (prev.empty()) {
    bar_ = 0;
  } else if (static_cast<int>(prev.size()) < def.page_rows) {
    // The first page: the rows read, then the first rows of this one.
    const int keep = def.page_rows - static_cast<int>(prev.size());
    prev.insert(prev.end(), rows_.begin(), rows_.begin() + std::min<int>(keep, static_cast<int>(rows_.size())));
    rows_ = std::move(prev);
  } else {
    rows_ = std::move(prev);
  }
}

// Needs a definition with a locator. Clearing first keeps stale key fields from shifting the
// position, and text beyond every record falls back to the last page.
void Browse::locate(std::string_view text) {
  file().clear();
  def.locator->set_key(p, text);
  file().set(def.key);
  rows_ = read(true, def.page_rows);
  bar_ = 0;
  if (rows_.empty() && !failed_) last_page();
}

void Browse::start_at_buffer() {
  // At the record whose key the buffer holds; without one, at the first record.
  if (file().get(def.key)) {
    const Row at = row_from_buffer();
    if (!shown(at)) return page_near(at, 0);
    page_around(at, 0);
  } else if (read_ok()) {
    first_page();
  }
}

void Browse::redraw() {
  screen::Window& w = *window_;
  // Blanks every list row first, or a page shorter than the one before would leave old rows
  // showing.
  for (int i = 0; i < def.page_rows; ++i) w.put(def.first_row + i, 2, std::string(static_cast<std::size_t>(def.cols - 2), ' '));
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    to_buffer(rows_[static_cast<std::size_t>(i)]);
    def.draw_row(*this, def.first_row + i);
  }
  if (!rows_.empty()) w.paint(def.first_row + bar_, def.bar_col, def.bar_width, screen::kBarAttr);
  if (def.locator) {
    w.put(def.locator->row, def.locator->col, platform::fit_chars(lookup_, static_cast<std::size_t>(def.locator->width)));
  }
  if (def.draw_extra) def.draw_extra(*this);
  // The buffer holds the highlighted record between keys, as the update procedures expect.
  if (!rows_.empty()) to_buffer(rows_[static_cast<std::size_t>(std::clamp(bar_, 0, static_cast<int>(rows_.size()) - 1))]);
}

void Browse::report_failure() {
  if (!failed_) return;
  failed_ = false;
  ERRPROC(p, Msg::StoreError);
}

// Refused requests beep before the buffer is touched. For a Change or Delete the record is read
// again by number, because the held image may be older than the file.
void Browse::run_update(Action action) {
  if (!def.update || (action == Action::Add && !def.can_insert) || (action == Action::Change && !def.can_change) ||
      (action == Action::Delete && !def.can_delete)) {
    p.beep();
    return;
  }
  if (action != Action::Add && rows_.empty()) {
    p.beep();
    return;
  }
  store::RecNo neighbour = 0;
  if (action == Action::Add) {
    file().clear();
  } else {
    // The record as stored now, for the form's reference copy.
    if (!file().get_recno(highlighted())) {
      if (read_ok()) {
        p.beep();  // deleted at another station meanwhile
        first_page();
      }
      return;
    }
    // The row to return to is picked before the update, while the deleted row is still on the
    // page: the next one, else the one before, else 0 for a list that becomes empty.
    const auto at = static_cast<std::size_t>(bar_);
    if (at + 1 < rows_.size()) {
      neighbour = rows_[at + 1].recno;
    } else if (at > 0) {
      neighbour = rows_[at - 1].recno;
    }
  }
  const std::string saved_help = p.help_topic;
  const bool written = def.update(p, action) == Ended::Done;
  p.help_topic = saved_help;
  if (written) {
    // Taken before the rebuild, whose reads move the file to other records.
    const store::RecNo r = file().recno();
    if (action == Action::Delete) {
      if (neighbour != 0) {
        rebuild_at(neighbour);
      } else {
        first_page();
      }
    } else {
      rebuild_at(r);
    }
  } else if (!rows_.empty()) {
    // Abandoned: the list stays as it was.
    to_buffer(rows_[static_cast<std::size_t>(bar_)]);
  }
  // A list opened to choose stays open after an update, so that the record can still be picked
  // with Enter.
  closing_ = written && def.close_after_update && !choosing_;
}

bool Browse::run(Mode mode) {
  choosing_ = mode == Mode::Choose;
  const screen::Rect r = def.top > 0 ? screen::Rect{def.top, def.left, def.rows, def.cols}
                                     : screen::centred(def.rows, def.cols);
  window_ = std::make_unique<screen::Window>(p.screen(), r, kListAttr, screen::Frame::Double);
  const std::string saved_help = p.help_topic;
  p.help_topic = def.help;
  // Every exit goes through here, so the caller's help topic comes back and the window is closed.
  auto leave = [&](bool chosen = false) {
    p.help_topic = saved_help;
    window_.reset();
    return chosen;
  };
  if (def.title_col == 0) {
    window_->put_centred(def.title_row, def.title);
  } else {
    window_->put(def.title_row, def.title_col, def.title);
  }
  for (const auto& t : def.texts) window_->put(t.row, t.col, t.text);
  for (const ListKey& k : def.keys) {
    if (k.label.row > 0) window_->put(k.label.row, k.label.col, k.label.text);
  }
  if (def.start_at_buffer) {
    start_at_buffer();
  } else {
    first_page();
  }
  // An error on the first read is shown over the drawn list and ends it, so a failed read is not
  // taken for an empty list that opens the add form.
  if (failed_) {
    redraw();
    report_failure();
    return leave();
  }
  if (rows_.empty() && def.update) {
    redraw();
    run_update(Action::Add);
    if (closing_) return leave();
    // The form may have changed what the list shows (or another station added meanwhile).
    if (rows_.empty()) first_page();
  }
  for (;;) {
    redraw();
    report_failure();
    const Key k = p.read_key();
    if (def.locator) {
      if (k.printable()) {
        if (platform::cell_width(k.character()) != 1) {
          p.beep();  // a character no name can hold
          continue;
        }
        // At full width the character is dropped, but the list is still positioned again on the
        // unchanged text.
        if (static_cast<int>(platform::char_count(lookup_)) < def.locator->width) platform::append_utf8(lookup_, k.character());
        locate(lookup_);
        continue;
      }
      if (k.code == Key::Backspace) {
        // Cuts by characters, not bytes, so a multi-byte character goes whole.
        if (!lookup_.empty()) lookup_.resize(platform::first_chars(lookup_, platform::char_count(lookup_) - 1).size());
        locate(lookup_);
        continue;
      }
      lookup_.clear();
    }
    switch (k.code) {
      // No beep after a failed read, since the error message follows on the next pass.
      case Key::Up: if (!step_up() && !failed_) p.beep(); break;
      case Key::Down: if (!step_down() && !failed_) p.beep(); break;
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
        if (choosing_) {
          if (rows_.empty()) {
            p.beep();
            break;
          }
          to_buffer(rows_[static_cast<std::size_t>(bar_)]);
          // Reads the record again so that the caller gets it as stored now; on a failure the list
          // stays open and reports it.
          if (!file().get_recno(highlighted()) && read_ok()) {
            p.beep();  // deleted at another station meanwhile
            first_page();
            break;
          }
          if (failed_) break;
          return leave(true);
        }
        run_update(Action::Change);
        break;
      case Key::Ins: run_update(Action::Add); break;
      case Key::Del: run_update(Action::Delete); break;
      default: {
        bool handled = false;
        // The list's own keys come after the standard ones and cannot override them; a key with a
        // label but no action beeps.
        for (const ListKey& own : def.keys) {
          if (own.key == k && own.run) {
            own.run(*this);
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
  (void)b.run();
}

bool choose_from(Program& p, const BrowseDef& def) {
  Browse b(p, def);
  return b.run(Browse::Mode::Choose);
}

}  // namespace koba::frame
