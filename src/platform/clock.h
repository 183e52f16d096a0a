// The program's clock. Everything that needs "now" (today's date, the time of day, the age of
// a hold between stations) asks an injected Clock, so tests run on a FakeClock and never on the
// machine's time.
#pragma once
#include <cstdint>

namespace koba::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00 UTC; comparable between stations on one machine.
  [[nodiscard]] virtual std::int64_t now_ms() const = 0;
  // The same instant as wall-clock time in the local time zone, as milliseconds since
  // 1970-01-01 00:00 local time. Today's date and the time of day come from this.
  [[nodiscard]] virtual std::int64_t local_ms() const = 0;
  // Waits about ms milliseconds (a FakeClock just moves on).
  virtual void sleep_ms(std::int64_t ms) = 0;
};

// The machine's clock.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::int64_t now_ms() const override;
  [[nodiscard]] std::int64_t local_ms() const override;
  void sleep_ms(std::int64_t ms) override;
};

// A clock for tests: stands still until set or advanced; local time equals UTC.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t ms = 0) : ms_(ms) {}
  [[nodiscard]] std::int64_t now_ms() const override { return ms_; }
  [[nodiscard]] std::int64_t local_ms() const override { return ms_; }
  void sleep_ms(std::int64_t ms) override { ms_ += ms; }
  void set_ms(std::int64_t ms) { ms_ = ms; }
  void advance_ms(std::int64_t ms) { ms_ += ms; }
  // Sets the clock to a local date (a day number) and time of day (hundredths plus one).
  void set_day_time(std::int32_t day, std::int32_t time);

 private:
  std::int64_t ms_;
};

// Today's date as a day number, and the time of day as hundredths of a second plus one.
[[nodiscard]] std::int32_t today(const Clock& clock);
[[nodiscard]] std::int32_t time_of_day(const Clock& clock);

}  // namespace koba::platform
