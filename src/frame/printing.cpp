/*
 * Delivers print jobs, tells the operator how they ended, and draws pages on the screen. A job's
 * output goes through out_, which is closed by finish, called by the job's owner or else by the
 * destructor; while close waits, a callback shows the window and looks for Ctrl-Esc. The result
 * goes to a notice at once or, while a DeliveryBatch is counted in delivery_batches, a plain
 * success goes to held_deliveries, which the outermost batch tells when it ends.
 */
#include "frame/printing.h"

#include <exception>
#include <memory>

#include "frame/log.h"
#include "frame/messages.h"
#include "platform/dates.h"

namespace koba::frame {

namespace {

constexpr int kWindowRows = 6, kWindowCols = 48;
constexpr std::size_t kNoticeLines = 4;  // the lines a notice box shows
// While an exception unwinds no one can be asked: a spooler that hangs is given up after this.
constexpr std::int64_t kUnwindingWaitMs = 10'000;

screen::Attr emphasised(screen::Attr attr, print::Look look) {
  if (look == print::Look::Blink) attr.blink = true;
  // Bright is shown by a change of colour: white text turns yellow, because white on white text
  // would not stand out.
  if (look == print::Look::Bright) attr.fg = attr.fg == screen::Color::White ? screen::Color::Yellow : screen::Color::White;
  return attr;
}

// The notice of jobs that went well: their deliveries' lines, or `told` in their place.
void tell_delivered(Program& p, const std::vector<print::Delivery>& deliveries, std::string_view told = {}) {
  std::vector<std::string> lines;
  if (!told.empty()) lines.emplace_back(told);
  for (const print::Delivery& d : deliveries) {
    for (std::string& l : print::delivery_lines(d)) {
      if (lines.size() < kNoticeLines) lines.push_back(std::move(l));
    }
  }
  if (!lines.empty()) show_done(p, lines);
}

}  // namespace

std::string appended(std::string_view name) {
  if (!name.empty() && name.front() == '+') return std::string(name);
  return "+" + std::string(name);
}

std::string job_title(const Program& p, std::string_view document) {
  std::string title = "Koba";
  if (!document.empty()) title += " " + std::string(document);
  if (p.gSesDate != 0) {
    std::string date = platform::format_date_short(p.gSesDate);
    // A one-digit month can come with a blank in front: " 4/08/26" becomes "04/08/26".
    if (!date.empty() && date[0] == ' ') date[0] = '0';
    title += " " + date;
    if (!p.gSesLetter.blank()) title += " " + std::string(p.gSesLetter.trimmed());
  }
  return title;
}

// title_ copies the title before out_ takes it by move. That order comes from the members'
// declaration in the class, so title_ must stay above out_ there.
PrintJob::PrintJob(Program& p, std::string_view name, std::string title)
    : p_(p), title_(title), out_(p.folder, p.ports, p.runner, name, std::move(title), p.pdf_offsets) {}

PrintJob::~PrintJob() noexcept(false) {
  if (finished_) return;
  // An exception leaving a destructor during unwinding would end the program, so finish, which can
  // throw and wait for a key, is not called here.
  if (std::uncaught_exceptions() > 0) {
    (void)out_.close([](std::string_view, std::int64_t ms) { return ms < kUnwindingWaitMs; });
    return;
  }
  (void)finish();
}

bool PrintJob::finish() {
  if (finished_) return delivered_;
  // Set before the throw below: as KeyWaitInsideWrite unwinds, the destructor finds the job
  // finished and leaves it alone.
  finished_ = true;
  // The job may wait for the operator: never inside a write. It is given up, not delivered.
  if (p_.store.in_transaction()) {
    out_.discard();
    throw KeyWaitInsideWrite();
  }
  std::unique_ptr<screen::Window> window;
  // True from the callback goes on waiting, false gives up. Before 500 ms it reads no key, so keys
  // typed ahead during a quick job are left for the program.
  delivered_ = out_.close([&](std::string_view waiting_for, std::int64_t ms) {
    if (ms < kPrintingWindowAfterMs) return true;
    if (!window) {
      window = std::make_unique<screen::Window>(p_.screen(), kWindowRows, kWindowCols, screen::kMenuAttr);
      window->put_centred(2, kPrintingTitle);
      window->put_centred(4, std::string(kPrintingWaitFor) + std::string(waiting_for) + "...");
      window->put_centred(5, kPrintingStop);
    }
    for (;;) {
      const screen::Key k = p_.console.poll_key();
      if (k.code == screen::Key::None) return true;
      if (k.code == screen::Key::CtrlEsc) return false;
    }
  });
  window.reset();
  if (out_.refused()) {
    log_event(p_, "Print job " + title_ + ": " + out_.refusal());
    show_notice(p_, print::notice_lines(out_.refusal()));
  } else if (!out_.notice().empty()) {
    // What went wrong, and where the job went in the end.
    std::vector<std::string> lines = out_.notice();
    for (std::string& l : print::delivery_lines(out_.delivery())) lines.push_back(std::move(l));
    std::string said;
    for (const std::string& line : lines) said += (said.empty() ? "" : " ") + line;
    log_event(p_, "Print job " + title_ + ": " + said);
    // The first three lines and the last are kept: of six, the fourth and fifth go. The log entry
    // above has them all.
    if (lines.size() > kNoticeLines) lines.erase(lines.begin() + kNoticeLines - 1, lines.end() - 1);
    show_notice(p_, lines);
  } else if (delivered_ && !told_.empty()) {
    tell_delivered(p_, {}, told_);
  } else if (delivered_ && p_.delivery_batches > 0) {
    p_.held_deliveries.push_back(out_.delivery());
  } else if (delivered_) {
    tell_delivered(p_, {out_.delivery()});
  }
  return delivered_;
}

DeliveryBatch::DeliveryBatch(Program& p) : p_(p) { ++p_.delivery_batches; }

DeliveryBatch::~DeliveryBatch() noexcept(false) {
  if (--p_.delivery_batches > 0) return;
  // Emptied before the tests below, so that deliveries which cannot be told now do not turn up in
  // the next batch's notice.
  std::vector<print::Delivery> held = std::move(p_.held_deliveries);
  p_.held_deliveries.clear();
  // While an exception unwinds no one can be asked; nor inside a write.
  if (held.empty() || std::uncaught_exceptions() > 0 || p_.store.in_transaction()) return;
  tell_delivered(p_, print::merge_deliveries(held));
}


std::vector<print::Delivery> DeliveryBatch::take_delivered() {
  std::vector<print::Delivery> held = std::move(p_.held_deliveries);
  p_.held_deliveries.clear();
  return held;
}

bool PrintJob::aborted() {
  // Takes the keys already waiting and does not stop for a new one; keys behind a Ctrl-Esc stay
  // unread.
  for (;;) {
    const screen::Key k = p_.console.poll_key();
    if (k.code == screen::Key::None) return false;
    if (k.code == screen::Key::CtrlEsc) return true;
  }
}

void draw_page(screen::Screen& s, const print::Page& page, const PageView& view, screen::Attr attr) {
  s.fill({view.row, view.col, view.rows, view.cols}, attr);
  const std::vector<std::u32string> rows = page.rows();
  auto visible = [&](int line, int column) {
    return line >= view.first_line && line < view.first_line + view.rows && column >= view.first_column &&
           column < view.first_column + view.cols;
  };
  auto put = [&](int line, int column, char32_t ch, screen::Attr a) {
    if (visible(line, column)) {
      s.put_char(view.row + line - view.first_line, view.col + column - view.first_column, ch, a);
    }
  };
  for (std::size_t l = 0; l < rows.size(); ++l) {
    for (std::size_t c = 0; c < rows[l].size(); ++c) put(static_cast<int>(l) + 1, static_cast<int>(c) + 1, rows[l][c], attr);
  }
  // A second pass redraws the emphasised fields in their own colours. A field may run past the end
  // of its row's text, where blanks are drawn.
  for (const auto& e : page.emphases()) {
    const auto& row = rows[static_cast<std::size_t>(e.line - 1)];
    for (int c = e.column; c < e.column + e.width; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      put(e.line, c, i < row.size() ? row[i] : U' ', emphasised(attr, e.look));
    }
  }
}

}  // namespace koba::frame
