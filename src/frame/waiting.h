// The window a station shows while it waits for something other than its operator: another
// station's hold or lock, or the database server (an answer, a connection, a commit being looked
// up). Once a wait has lasted a second it says what is waited for and how long it has been, and
// that Ctrl-Esc stops waiting; the wait then ends as it would at its time-out. It reads keys
// without waiting for one, so it may show inside a write.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frame/program.h"
#include "store/open_store.h"

namespace koba::frame {

inline constexpr std::int64_t kShowWaitingAfterMs = 1000;

// What the window says is waited for: "Waiting for the database server...", "Waiting for
// station HOST (process N)...", or "Waiting for another station..." when it cannot be told which.
[[nodiscard]] std::string waiting_for(const store::Waiting& w);

class WaitWindow {
 public:
  explicit WaitWindow(Program& p) : p_(p) {}
  // Shows the window (once `waited_ms` reaches a second) or brings it up to date; false when
  // the operator pressed Ctrl-Esc.
  bool update(std::string_view what, std::int64_t waited_ms);
  void close() { window_.reset(); }

 private:
  Program& p_;
  std::unique_ptr<screen::Window> window_;
};

// The watcher a Program gives its store (StoreOptions::on_waiting): the waiting window.
[[nodiscard]] std::function<bool(const store::Waiting&)> store_wait_watcher(Program& p);

}  // namespace koba::frame
