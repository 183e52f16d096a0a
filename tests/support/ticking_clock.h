// Test support: a clock that moves on by a fixed step each time it is read, so that a long step
// run in a test takes time as it goes (the progress window's redraws follow it) without the
// machine's clock. Local time equals UTC.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace koba::platform {

class TickingClock final : public Clock {
 public:
  TickingClock(std::int64_t start_ms, std::int64_t step_ms) : ms_(start_ms), step_(step_ms) {}
  [[nodiscard]] std::int64_t now_ms() const override { return ms_ += step_; }
  [[nodiscard]] std::int64_t local_ms() const override { return ms_; }
  void sleep_ms(std::int64_t ms) override { ms_ += ms; }

 private:
  mutable std::int64_t ms_;
  std::int64_t step_;
};

}  // namespace koba::platform
