/*
 * Tells the operator what a wait is for and lets Ctrl-Esc end it. The store calls the watcher
 * again and again during a wait; each call words the reason, redraws the window and looks at the
 * keys, and a false result asks for the wait to stop. A call marked as over closes the window.
 */
#include "frame/waiting.h"

#include <fmt/format.h>

namespace koba::frame {

namespace {
// The window's texts, row by row.
constexpr int kRows = 7, kCols = 62;
constexpr std::string_view kForServer = "Waiting for the database server...";
constexpr std::string_view kForAnother = "Waiting for another station...";
constexpr const char* kForStation = "Waiting for station {} (process {})...";
constexpr const char* kWaited = "Waited {} s";
constexpr std::string_view kStop = "Ctrl-Esc to stop waiting";
constexpr int kWhatRow = 2, kWaitedRow = 4, kStopRow = 6;
}  // namespace

std::string waiting_for(const store::Waiting& w) {
  if (w.what == store::Waiting::For::Server) return std::string(kForServer);
  if (w.station.host.empty()) return std::string(kForAnother);
  return fmt::format(kForStation, w.station.host, w.station.pid);
}

bool WaitWindow::update(std::string_view what, std::int64_t waited_ms) {
  // Before a second has passed no key is read either, so a Ctrl-Esc pressed early is not acted on
  // yet.
  if (waited_ms < kShowWaitingAfterMs) return true;
  if (!window_) window_ = std::make_unique<screen::Window>(p_.screen(), kRows, kCols, screen::kMenuAttr, screen::Frame::Double);
  const std::string blank(kCols - 2, ' ');
  // Blanked first, since a shorter text would leave the ends of a longer one standing.
  for (int row : {kWhatRow, kWaitedRow}) window_->put(row, 2, blank);
  window_->put_centred(kWhatRow, what.substr(0, kCols - 4));
  // Whole seconds, rounded down: 1999 ms shows as 1 s.
  window_->put_centred(kWaitedRow, fmt::format(kWaited, waited_ms / 1000));
  window_->put_centred(kStopRow, kStop);
  p_.console.show();
  // Takes the keys already pressed until none is left; those other than Ctrl-Esc are dropped.
  for (;;) {
    const screen::Key k = p_.console.key_while_busy();
    if (k.code == screen::Key::None) return true;
    if (k.code == screen::Key::CtrlEsc) return false;
  }
}

std::function<bool(const store::Waiting&)> store_wait_watcher(Program& p) {
  // Shared because std::function must be copyable and the window's unique_ptr is not; copies of
  // the watcher then work on one window.
  auto window = std::make_shared<WaitWindow>(p);
  return [window](const store::Waiting& w) {
    if (w.over) {
      window->close();
      return true;
    }
    return window->update(waiting_for(w), w.waited_ms);
  };
}

}  // namespace koba::frame
