#include "platform/progress.h"

#include <unistd.h>

#include <algorithm>

#include "platform/formats.h"
#include "platform/utf8.h"

namespace koba::platform {

namespace {
// The bar of the progress line, in characters between its brackets.
constexpr int kLineBar = 20;
}  // namespace

std::string progress_count(const ProgressState& s) {
  if (s.total <= 0) return {};
  std::string text = format_count(s.done) + " of " + format_count(s.total);
  if (!s.unit.empty()) text += " " + s.unit;
  return text;
}

int progress_filled(const ProgressState& s, int width) {
  if (s.total <= 0 || s.done <= 0) return 0;
  if (s.done >= s.total) return width;
  return static_cast<int>(static_cast<long long>(width) * s.done / s.total);
}

void Progress::start(std::string what, long total, std::string unit) {
  state_ = {std::move(what), 0, std::max(0L, total), std::move(unit)};
  draw();
}

void Progress::draw() {
  if (view_ == nullptr) return;
  view_->draw(state_);
  ++draws_;
  next_draw_ms_ = clock_.now_ms() + redraw_ms_;
}

std::string TerminalLine::line(const ProgressState& state, std::size_t width) const {
  std::string how_far;
  if (const std::string count = progress_count(state); !count.empty()) {
    const int filled = progress_filled(state, kLineBar);
    how_far = "  " + count + " [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(kLineBar - filled), '.') + "]";
  }
  // Too long for the terminal: what is being done gives way, so that how far it has come shows.
  std::string text = prefix_ + ": " + state.what;
  const std::size_t room = width > how_far.size() ? width - how_far.size() : 0;
  text.resize(first_chars(text, room).size());  // the terminal's columns count characters
  return text + how_far;
}

void TerminalLine::draw(const ProgressState& state) {
  const std::string text = line(state);
  // Blanks over what a longer line left.
  const std::size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
  std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
  std::fflush(out_);
  shown_ = text.size();
}

void TerminalLine::clear() {
  if (shown_ == 0) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(shown_), "");
  std::fflush(out_);
  shown_ = 0;
}

std::unique_ptr<TerminalLine> progress_line_on_stderr(std::string prefix) {
  if (::isatty(STDERR_FILENO) == 0) return nullptr;
  return std::make_unique<TerminalLine>(stderr, std::move(prefix));
}

}  // namespace koba::platform
