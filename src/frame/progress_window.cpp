#include "frame/progress_window.h"

#include <algorithm>
#include <memory>

#include "frame/messages.h"
#include "platform/utf8.h"

namespace koba::frame {

namespace {

// The window's rows, as it shows them.
constexpr int kTitleRow = 2, kWhatRow = 4, kBarRow = 6, kCountRow = 7, kFirstSummaryRow = 3;
// The rows a summary window has besides its lines: the frame, the title, a blank and the prompt.
constexpr int kSummaryFrame = 5;
constexpr std::string_view kPrompt = "Press any key to go on";

}  // namespace

ProgressWindow::ProgressWindow(Program& p, std::string title) : p_(p), title_(std::move(title)), progress_(p.clock, this) {
  open(kRows);
}

void ProgressWindow::open(int rows) {
  // The window it takes the place of goes first, so that the new one saves what lies beneath.
  window_.reset();
  window_ = std::make_unique<screen::Window>(p_.screen(), rows, kCols, screen::kMenuAttr, screen::Frame::Double);
  put_line(kTitleRow, title_);
  p_.console.show();
}

void ProgressWindow::put_line(int row, std::string_view text) {
  text = platform::first_chars(text, static_cast<std::size_t>(kTextWidth));
  // Blank from edge to edge first: a shorter text leaves nothing of a longer one.
  window_->put(row, 2, std::string(kCols - 2, ' '));
  window_->put(row, 2 + (kCols - 2 - static_cast<int>(platform::char_count(text))) / 2, text);
}

void ProgressWindow::draw(const platform::ProgressState& state) {
  put_line(kWhatRow, state.what);
  const int filled = state.total > 0 ? platform::progress_filled(state, kBarWidth) : -1;
  for (int i = 0; i < kBarWidth; ++i) {
    const char32_t ch = filled < 0 ? U' ' : i < filled ? char32_t{screen::kBlockFull} : char32_t{screen::kShadeLight};
    p_.screen().put_char(window_->screen_row(kBarRow), window_->screen_col(5 + i), ch, window_->attr());
  }
  put_line(kCountRow, platform::progress_count(state));
  p_.console.show();
}

void ProgressWindow::summary(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    for (std::string& part : wrap_text(line, kTextWidth)) shown.push_back(std::move(part));
  }
  if (shown.size() > static_cast<std::size_t>(kSummaryLines)) shown.resize(kSummaryLines);
  const int rows = std::max(kRows, static_cast<int>(shown.size()) + kSummaryFrame);
  if (rows != kRows) {
    open(rows);
  } else {
    for (int row = kFirstSummaryRow; row < rows - 1; ++row) window_->put(row, 2, std::string(kCols - 2, ' '));
  }
  for (std::size_t i = 0; i < shown.size(); ++i) put_line(kFirstSummaryRow + static_cast<int>(i), shown[i]);
  put_line(rows - 1, kPrompt);
  (void)p_.read_key();
}

}  // namespace koba::frame
