// Dates and times of day as the data files keep them, and their printed and typed forms.
//
// A date is a day number: one more per calendar day, day 65382 = 1 January 1980, day 1 =
// 29 December 1800 (a Monday); 0 means no date. A time of day is hundredths of a second since
// midnight plus one; 0 means no time. Intervals use the time unit too (01:00:00 = 360001).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koba::platform {

struct Ymd {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

[[nodiscard]] std::int32_t day_from_ymd(int year, int month, int day);
[[nodiscard]] Ymd ymd_from_day(std::int32_t day_number);
[[nodiscard]] bool valid_ymd(int year, int month, int day);
// 1 = Monday .. 7 = Sunday: ((day number + 6) mod 7) + 1.
[[nodiscard]] int weekday(std::int32_t day_number);

[[nodiscard]] std::int32_t time_from_hms(int hours, int minutes, int seconds = 0, int hundredths = 0);
struct Hms {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
[[nodiscard]] Hms hms_from_time(std::int32_t time);

// Short date mm/dd/yy, 8 characters, the month's leading zero as a blank (" 4/08/95");
// date 0 gives "  /  /  ".
[[nodiscard]] std::string format_date_short(std::int32_t day_number);
// mm/dd/yyyy with leading zeros; date 0 gives "  /  /    ".
[[nodiscard]] std::string format_date_full(std::int32_t day_number);
// Long date, 11 characters: " 5 MAR 1991" (day's leading zero as a blank); 0 gives blanks.
[[nodiscard]] std::string format_date_long(std::int32_t day_number);
// yymmdd with leading zeros, for file names and command lines.
[[nodiscard]] std::string format_yymmdd(std::int32_t day_number);
// hh:mm with a leading blank below 10 hours (" 9:30"); time 0 gives "  :  ".
[[nodiscard]] std::string format_time_hhmm(std::int32_t time);
// hh:mm:ss with leading zeros ("09:30:00"); time 0 gives "  :  :  ".
[[nodiscard]] std::string format_time_hhmmss(std::int32_t time);

// Reads a date typed as mm/dd/yy or mm/dd/yyyy (blanks count as zeros; two-digit years 00 to 79
// are 2000 to 2079, 80 to 99 are 1980 to 1999). A text of only blanks, zeros and separators is
// date 0. Anything else, or an impossible day, gives nothing.
[[nodiscard]] std::optional<std::int32_t> parse_date(std::string_view text);
// Reads hh:mm or hh:mm:ss (blanks count as zeros); an all-blank text is time 0.
[[nodiscard]] std::optional<std::int32_t> parse_time(std::string_view text);

}  // namespace koba::platform
