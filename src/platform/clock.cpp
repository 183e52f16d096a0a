/*
 * Reads the machine's clock and converts a clock's local milliseconds into day numbers and times
 * of day, and back for the FakeClock.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/dates.h"

namespace koba::platform {

namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;
}

std::int64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::local_ms() const {
  const std::int64_t utc = now_ms();
  std::time_t seconds = static_cast<std::time_t>(utc / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // tm_gmtoff is the offset in seconds east of UTC at that instant, daylight saving included.
  return utc + static_cast<std::int64_t>(parts.tm_gmtoff) * 1000;
}

void SystemClock::sleep_ms(std::int64_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void FakeClock::set_day_time(std::int32_t day, std::int32_t time) {
  const std::int64_t days_since_1970 = day - day_from_ymd(1970, 1, 1);
  // Times 0 and 1 both give midnight.
  const std::int64_t within_day = time > 0 ? static_cast<std::int64_t>(time - 1) * 10 : 0;
  ms_ = days_since_1970 * kMsPerDay + within_day;
}

std::int32_t today(const Clock& clock) {
  const std::int64_t local = clock.local_ms();
  std::int64_t days = local / kMsPerDay;
  // Division rounds toward zero, so before 1970 a day is taken off: -1 ms belongs to 31 December
  // 1969, not to day 0 of 1970.
  if (local % kMsPerDay < 0) --days;
  return static_cast<std::int32_t>(day_from_ymd(1970, 1, 1) + days);
}

std::int32_t time_of_day(const Clock& clock) {
  std::int64_t within = clock.local_ms() % kMsPerDay;
  if (within < 0) within += kMsPerDay;
  // Runs from 1 at midnight to 8640000.
  return static_cast<std::int32_t>(within / 10 + 1);
}

}  // namespace koba::platform
