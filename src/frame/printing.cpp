#include "frame/printing.h"

#include <exception>
#include <memory>

#include "frame/log.h"
#include "frame/messages.h"
#include "platform/dates.h"

namespace koba::frame {

namespace {

constexpr int kWindowRows = 6, kWindowCols = 48;
// While an exception unwinds no one can be asked: a spooler that hangs is given up after this.
constexpr std::int64_t kUnwindingWaitMs = 10'000;

screen::Attr emphasised(screen::Attr attr, print::Look look) {
  if (look == print::Look::Blink) attr.blink = true;
  if (look == print::Look::Bright) attr.fg = attr.fg == screen::Color::White ? screen::Color::Yellow : screen::Color::White;
  return attr;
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
    if (!date.empty() && date[0] == ' ') date[0] = '0';
    title += " " + date;
    if (!p.gSesLetter.blank()) title += " " + std::string(p.gSesLetter.trimmed());
  }
  return title;
}

PrintJob::PrintJob(Program& p, std::string_view name, std::string title)
    : p_(p), title_(title), out_(p.folder, p.ports, p.runner, name, std::move(title)) {}

PrintJob::~PrintJob() noexcept(false) {
  if (finished_) return;
  if (std::uncaught_exceptions() > 0) {
    (void)out_.close([](std::string_view, std::int64_t ms) { return ms < kUnwindingWaitMs; });
    return;
  }
  (void)finish();
}

bool PrintJob::finish() {
  if (finished_) return delivered_;
  finished_ = true;
  // The job may wait for the operator: never inside a write. It is given up, not delivered.
  if (p_.store.in_transaction()) {
    out_.discard();
    throw KeyWaitInsideWrite();
  }
  std::unique_ptr<screen::Window> window;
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
    show_notice(p_, out_.refusal());
  } else if (!out_.notice().empty()) {
    std::string said;
    for (const std::string& line : out_.notice()) said += (said.empty() ? "" : " ") + line;
    log_event(p_, "Print job " + title_ + ": " + said);
    show_notice(p_, out_.notice());
  }
  return delivered_;
}

bool PrintJob::aborted() {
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
  for (const auto& e : page.emphases()) {
    const auto& row = rows[static_cast<std::size_t>(e.line - 1)];
    for (int c = e.column; c < e.column + e.width; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      put(e.line, c, i < row.size() ? row[i] : U' ', emphasised(attr, e.look));
    }
  }
}

}  // namespace koba::frame
