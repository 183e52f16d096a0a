// Lists (browses): a page of a file's records in the order of one key, with a highlight bar,
// following the rules shared by every list:
//
// - Up and Down move the bar, scrolling at the edges; PgUp and PgDn move a page; Ctrl-PgUp
//   (or Home) goes to the first page, Ctrl-PgDn (or End) to the last;
// - Ins clears the buffer and runs the update procedure for an Add; Enter and Ctrl-Enter read
//   the highlighted record and run it for a Change (the procedure tells them apart by the last
//   key); Del for a Delete; Esc and Ctrl-Esc leave;
// - opened to choose a record (choose_from), Enter leaves the record in the buffer and the list
//   says it was chosen; leaving with Esc, none was;
// - a list with no rows opens the add form at once (a list without one just shows no rows);
// - after the update procedure ended Done the list is rebuilt positioned on the
//   record written (or closes, for the lists that close after a completed form);
// - an optional locator: printable keys are added to a lookup text (Backspace takes the last
//   one off), the list is positioned at the first record at or after it, or at the last one;
//   any other key clears the text;
// - the labels of the list's keys (frame/key_help.h) stand on its key-help lines.
// Only one page of rows is kept, with each row's record as read: a move reads just the rows it
// needs (at most one query per key) and the page is drawn from what was read. A read that fails
// shows the store's text (message 1) and leaves the page as it was.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/form.h"
#include "frame/key_help.h"
#include "frame/program.h"
#include "screen/screen.h"

namespace koba::frame {

class Browse;

struct BrowseDef {
  store::FileId file;
  int key = 1;  // the key the list follows
  int rows = 0, cols = 0;  // box size; placed by top/left or centred when 0
  int top = 0, left = 0;
  std::string title;
  int title_row = 2, title_col = 0;  // 0: centred
  std::vector<TextDef> texts;        // headers, totals' labels and the like
  int first_row = 0, page_rows = 0;  // the list rows, in box coordinates
  int bar_col = 2, bar_width = 0;
  // Only the records for which it is true (the record in the buffer) are rows of the list (the
  // candidates not yet completed ...); none: every record of the file.
  std::function<bool(Program&)> shows;
  // Draws the record in the buffer on the given box row.
  std::function<void(Browse&, int row)> draw_row;
  // Drawn after every page (totals and the like).
  std::function<void(Browse&)> draw_extra;
  // The update procedure (a form), run for an Add, a Change or a Delete; it says whether its
  // write was done. None: Ins, Enter, Del beep.
  std::function<Ended(Program&, Action request)> update;
  bool can_insert = true, can_change = true, can_delete = true;
  bool close_after_update = false;
  // Locator: where the lookup text is shown, its width, and how it positions the buffer's key
  // fields (the file's buffer is cleared first).
  struct Locator {
    int row = 0, col = 0, width = 0;
    std::function<void(Program&, std::string_view)> set_key;
  };
  std::optional<Locator> locator;
  // The keys its key-help lines name, and those of its own that no line names.
  std::vector<ListKey> keys;
  // Start at the record whose key fields the buffer holds (or at the first record when there is
  // none), not at the first record of the file.
  bool start_at_buffer = false;
  std::string help;
};

class Browse {
 public:
  enum class Mode : std::uint8_t { Browse, Choose };
  Browse(Program& p, const BrowseDef& def);
  // Runs the list until it is left; true when a record was chosen (Mode::Choose, Enter).
  bool run(Mode mode = Mode::Browse);

  Program& p;
  const BrowseDef& def;
  [[nodiscard]] screen::Window& window() { return *window_; }
  // The record number under the bar (0 on an empty list).
  [[nodiscard]] store::RecNo highlighted() const;
  // Rebuilds the page so that record r is on it (under the bar where it can be); a record the
  // list no longer shows leaves the bar on the row that follows it.
  void rebuild_at(store::RecNo r);
  // Reads the page again around the highlighted row (after a switch that changes what it shows).
  void refill();
  void redraw();
  [[nodiscard]] bool empty() const { return rows_.empty(); }

 private:
  [[nodiscard]] store::RecordFile& file() const;
  struct Row {
    store::RecNo recno;
    std::vector<unsigned char> image;  // the record as read
  };
  [[nodiscard]] Row row_from_buffer() const;
  void to_buffer(const Row& row) const;
  // Reads up to n rows from the position (forward or back), in key order; a failed read marks
  // the list for the report.
  std::vector<Row> read(bool forward, int n);
  [[nodiscard]] bool read_ok();
  void report_failure();
  // Positions just after or just before the row in key order.
  void position_after(const Row& row);
  void position_before(const Row& row);
  void first_page();
  void last_page();
  // A full page with `at` on it, on bar row wanted_bar where the rows before it allow.
  void page_around(const Row& at, int wanted_bar);
  // The same around a record the list does not show: the bar on the row after it.
  void page_near(const Row& at, int wanted_bar);
  [[nodiscard]] bool shown(const Row& row) const;
  void start_at_buffer();
  bool step_down();
  bool step_up();
  void page_down();
  void page_up();
  void locate(std::string_view text);
  void run_update(Action action);

  std::vector<Row> rows_;
  bool failed_ = false;  // a read failed: its error is shown before the next key
  int bar_ = 0;
  std::string lookup_;
  bool closing_ = false;  // a completed form closes this list
  bool choosing_ = false;
  std::unique_ptr<screen::Window> window_;
};

void run_browse(Program& p, const BrowseDef& def);
// The list opened to choose a record: true when one was chosen with Enter (it is in the buffer).
[[nodiscard]] bool choose_from(Program& p, const BrowseDef& def);

}  // namespace koba::frame
