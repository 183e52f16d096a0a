/*
 * Converts between calendar dates, times of day and the integers that stand for them, and formats
 * and parses their text forms. Dates go through std::chrono as an offset from a fixed day zero;
 * times are plain arithmetic. In both, 0 means none, so the formatters test for it before
 * converting, and the parsers return 0 for a blank entry but nothing for a wrong one.
 */
#include "platform/dates.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "platform/text.h"

namespace koba::platform {

namespace {
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Day 0 is 28 December 1800, so that day 1 is 29 December 1800 and 1 January 1980 is 65382.
constexpr sys_days kDayZero = sys_days{std::chrono::year{1800} / 12 / 28};

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
}  // namespace

bool valid_ymd(int year, int month, int day) {
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // ymd.ok() knows month lengths and leap years: 29 February 2000 passes, 29 February 1900 does
  // not.
  return month >= 1 && month <= 12 && day >= 1 && ymd.ok();
}

// Does not check its input; parse_date() calls valid_ymd() first. 1 January 1801 is four days
// after day zero and gives 4.
std::int32_t day_from_ymd(int year, int month, int day) {
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  return static_cast<std::int32_t>((sys_days{ymd} - kDayZero).count());
}

// Has no special case for 0, which comes out as 28 December 1800; callers must sort out "no date"
// beforehand.
Ymd ymd_from_day(std::int32_t day_number) {
  const year_month_day ymd{kDayZero + std::chrono::days{day_number}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int weekday(std::int32_t day_number) {
  // The remainder takes the sign of the dividend, so days before day zero need the correction: day
  // -10 gives -4, then 3, and the result is 4. Day 65382 leaves 1 and gives 2, a Tuesday.
  int r = (day_number + 6) % 7;
  if (r < 0) r += 7;
  return r + 1;
}

// The added one keeps midnight (1) apart from no time (0). 09:30 is 9 * 360000 + 30 * 6000 + 1 =
// 3420001.
std::int32_t time_from_hms(int hours, int minutes, int seconds, int hundredths) {
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths + 1;
}

// Takes off the one and divides down: 3420001 gives 9 hours, rest 180000, so 30 minutes. No time
// yields the same zeros as midnight. Hours are not limited to 23, so longer intervals work too.
Hms hms_from_time(std::int32_t time) {
  if (time <= 0) return {};
  std::int32_t t = time - 1;
  Hms r;
  r.hours = t / 360000;
  t %= 360000;
  r.minutes = t / 6000;
  t %= 6000;
  r.seconds = t / 100;
  r.hundredths = t % 100;
  return r;
}

std::string format_date_short(std::int32_t day_number) {
  // As wide as a real date, so that printed columns stay aligned.
  if (day_number == 0) return "  /  /  ";
  const Ymd d = ymd_from_day(day_number);
  return fmt::format("{:2d}/{:02d}/{:02d}", d.month, d.day, d.year % 100);
}

std::string format_date_full(std::int32_t day_number) {
  if (day_number == 0) return "  /  /    ";
  const Ymd d = ymd_from_day(day_number);
  return fmt::format("{:02d}/{:02d}/{:04d}", d.month, d.day, d.year);
}

std::string format_date_long(std::int32_t day_number) {
  if (day_number == 0) return std::string(11, ' ');
  const Ymd d = ymd_from_day(day_number);
  return fmt::format("{:2d} {} {:04d}", d.day, kMonths[d.month - 1], d.year);
}

std::string format_yymmdd(std::int32_t day_number) {
  if (day_number == 0) return "000000";
  const Ymd d = ymd_from_day(day_number);
  return fmt::format("{:02d}{:02d}{:02d}", d.year % 100, d.month, d.day);
}

// Seconds are cut off, not rounded: 09:30:59 prints as " 9:30". Midnight, stored as 1, prints as "
// 0:00".
std::string format_time_hhmm(std::int32_t time) {
  if (time == 0) return "  :  ";
  const Hms t = hms_from_time(time);
  return fmt::format("{:2d}:{:02d}", t.hours, t.minutes);
}

std::string format_time_hhmmss(std::int32_t time) {
  if (time == 0) return "  :  :  ";
  const Hms t = hms_from_time(time);
  return fmt::format("{:02d}:{:02d}:{:02d}", t.hours, t.minutes, t.seconds);
}

namespace {
// Splits text at the separator into numeric groups; blanks count as zeros; returns false on
// any other character. Each group's digit count is reported.
bool numeric_groups(std::string_view text, char separator, int* values, int* widths, int count,
                    bool* all_zero) {
  int group = 0;
  values[0] = 0;
  widths[0] = 0;
  *all_zero = true;
  for (char c : text) {
    if (c == separator) {
      if (++group >= count) return false;
      values[group] = 0;
      widths[group] = 0;
    } else if (c == ' ' || (c >= '0' && c <= '9')) {
      // A blank is a digit zero wherever it stands, so "1 /05/95" has month 10.
      const int digit = c == ' ' ? 0 : c - '0';
      if (digit != 0) *all_zero = false;
      values[group] = values[group] * 10 + digit;
      // Blanks count toward the width too. The limit of four keeps the value below 10000, so it
      // can't overflow.
      if (++widths[group] > 4) return false;
    } else {
      return false;
    }
  }
  return group == count - 1;
}
}  // namespace

std::optional<std::int32_t> parse_date(std::string_view text) {
  text = trim(text);
  if (text.empty()) return 0;
  int v[3], w[3];
  bool all_zero = false;
  if (!numeric_groups(text, '/', v, w, 3, &all_zero)) return std::nullopt;
  // Comes before the year and calendar checks, which would turn "00/00/00" down.
  if (all_zero) return 0;
  int year = v[2];
  // The typed width decides, not the value: "95" becomes 1995 and "08" becomes 2008, while "0095"
  // stays the year 95.
  if (w[2] <= 2) {
    year += year < 80 ? 2000 : 1900;
  } else if (w[2] != 4) {
    return std::nullopt;
  }
  if (!valid_ymd(year, v[0], v[1])) return std::nullopt;
  return day_from_ymd(year, v[0], v[1]);
}

std::optional<std::int32_t> parse_time(std::string_view text) {
  text = trim(text);
  // Without a digit, only blanks and colons pass, as time 0. "00:00" has digits and goes on to
  // become midnight, which is 1.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return text.find_first_not_of(" :") == std::string_view::npos ? std::optional<std::int32_t>(0)
                                                                   : std::nullopt;
  }
  // v starts at zero because hh:mm fills only two groups, yet v[2] is read below as the seconds.
  int v[3] = {0, 0, 0}, w[3];
  bool all_zero = false;
  const int groups = static_cast<int>(std::count(text.begin(), text.end(), ':')) + 1;
  if (groups < 2 || groups > 3) return std::nullopt;
  if (!numeric_groups(text, ':', v, w, groups, &all_zero)) return std::nullopt;
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
  return time_from_hms(v[0], v[1], v[2]);
}

}  // namespace koba::platform
