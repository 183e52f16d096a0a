// How far a long step has come, for whoever watches it: what is being done, n of N, and a bar.
// The step reports as it goes (start(), advance(), doing()), and a view draws what it reported
// at most a few times a second, from the step itself: no other thread draws and nothing waits.
// A step without a view pays for a counter and a look at the clock.
//
// The views here need no screen: the line a command writes on standard error while that is a
// terminal (nothing at all when it is not, so scripts see only the summary). The full-screen
// window is the frame's (frame/progress_window.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace koba::platform {

struct ProgressState {
  std::string what;  // what is being done now ("Purging session 12/22/26:A")
  long done = 0;     // how many of `total` are done
  long total = 0;    // how many make the stage whole; 0 when not known (no count, no bar)
  std::string unit;  // what is counted ("sessions", "records"); may be empty
};

// "412 of 1,000 sessions", or "" when the total is not known.
[[nodiscard]] std::string progress_count(const ProgressState& s);
// How much of `width` cells the bar fills (0 to width).
[[nodiscard]] int progress_filled(const ProgressState& s, int width);

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void draw(const ProgressState& state) = 0;
};

// Redrawn at most this often (four times a second).
inline constexpr std::int64_t kProgressRedrawMs = 250;

class Progress {
 public:
  // Shown by `view` (nullptr: nothing is shown).
  explicit Progress(const Clock& clock, ProgressView* view = nullptr, std::int64_t redraw_ms = kProgressRedrawMs)
      : clock_(clock), view_(view), redraw_ms_(redraw_ms) {}

  // A new stage: what it does and how many units make it whole. Drawn at once.
  void start(std::string what, long total, std::string unit = {});
  // What is being done now, within the stage (the session at hand); drawn with the next redraw.
  void doing(std::string what) { state_.what = std::move(what); }
  // `n` more units done; drawn when the last drawing is old enough.
  void advance(long n = 1) {
    state_.done += n;
    if (view_ != nullptr && clock_.now_ms() >= next_draw_ms_) draw();
  }
  // Draws what was reported last, now (the end of a stage).
  void draw();

  [[nodiscard]] const ProgressState& state() const { return state_; }
  [[nodiscard]] long draws() const { return draws_; }

 private:
  const Clock& clock_;
  ProgressView* view_;
  std::int64_t redraw_ms_;
  std::int64_t next_draw_ms_ = 0;
  long draws_ = 0;
  ProgressState state_;
};

// A progress line on a terminal: "koba copy: Copying VICTIMG.DAT  41,000 of 137,000 records
// [#####.....]", written over itself with a carriage return. clear() takes it away, so that what
// follows starts on a clean line.
class TerminalLine final : public ProgressView {
 public:
  TerminalLine(std::FILE* out, std::string prefix) : out_(out), prefix_(std::move(prefix)) {}
  ~TerminalLine() override { clear(); }
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;
  void draw(const ProgressState& state) override;
  void clear();
  // The line for a state, without the carriage return (at most `width` characters).
  [[nodiscard]] std::string line(const ProgressState& state, std::size_t width = 79) const;

 private:
  std::FILE* out_;
  std::string prefix_;
  std::size_t shown_ = 0;  // characters on the line now
};

// The progress line of a command on standard error, or nothing when standard error is not a
// terminal.
[[nodiscard]] std::unique_ptr<TerminalLine> progress_line_on_stderr(std::string prefix);

}  // namespace koba::platform
