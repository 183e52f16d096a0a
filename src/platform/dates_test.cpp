/*
 * Checks the day-number and time-of-day conversions, their printed and typed forms, the field
 * formats and the clock helpers against fixed values. Numbers are written out where the stored
 * form itself matters; elsewhere day_from_ymd and time_from_hms build the expected values, so
 * those tests rest on the conversion tests holding. Zero stands for no date or no time throughout,
 * and is kept apart from midnight, which is 1.
 */
#include "platform/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/formats.h"

namespace koba::platform {
namespace {

// 3 June 1980 is day 65536, the first number that no longer fits in 16 unsigned bits. 29 February
// 2000 is the leap day of a century year, which exists because 2000 divides by 400.
TEST(DayNumbers, FixedPointsAndRoundTrip) {
  struct Case {
    int y, m, d;
    std::int32_t day;
  } cases[] = {
      {1800, 12, 29, 1},     {1980, 1, 1, 65382},   {2050, 12, 31, 91314},
      {1995, 4, 8, 70958},   {2000, 2, 29, 72746},  {1980, 6, 3, 65536},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(day_from_ymd(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
    // The way back starts from the expected number, not from what day_from_ymd returned, so two
    // errors that cancel out cannot pass.
    const Ymd back = ymd_from_day(c.day);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
}

// 5 June 1995 is day 71016: 71016 + 6 = 71022 divides by 7, so the remainder 0 plus one gives
// Monday.
TEST(DayNumbers, WeekdayRule) {
  EXPECT_EQ(weekday(1), 1);                          // 29 December 1800, a Monday
  EXPECT_EQ(weekday(day_from_ymd(1995, 6, 5)), 1);   // Monday, June 5, 1995
  EXPECT_EQ(weekday(day_from_ymd(1995, 6, 17)), 6);  // Saturday
  EXPECT_EQ(weekday(day_from_ymd(2026, 12, 27)), 7); // Sunday
}

// 45 minutes are 45 * 60 * 100 = 270000 hundredths, plus one. The last hundredth of a day is
// 8640000, so stored times run from 1 to 8640000.
TEST(TimesOfDay, HundredthsPlusOne) {
  EXPECT_EQ(time_from_hms(0, 0), 1);
  EXPECT_EQ(time_from_hms(1, 0), 360001);
  EXPECT_EQ(time_from_hms(0, 45), 270001);
  EXPECT_EQ(time_from_hms(23, 59, 59, 99), 8640000);
  const Hms t = hms_from_time(time_from_hms(14, 5, 30, 7));
  EXPECT_EQ(t.hours, 14);
  EXPECT_EQ(t.minutes, 5);
  EXPECT_EQ(t.seconds, 30);
  EXPECT_EQ(t.hundredths, 7);
}

TEST(Formats, DatesAndTimes) {
  const std::int32_t apr8 = day_from_ymd(1995, 4, 8);
  const std::int32_t dec31 = day_from_ymd(2050, 12, 31);
  EXPECT_EQ(format_date_short(apr8), " 4/08/95");
  EXPECT_EQ(format_date_short(dec31), "12/31/50");
  // An empty date keeps the 8 characters of a real one, so the columns after it do not shift.
  EXPECT_EQ(format_date_short(0), "  /  /  ");
  EXPECT_EQ(format_date_full(apr8), "04/08/1995");
  EXPECT_EQ(format_date_long(day_from_ymd(1991, 3, 15)), "15 MAR 1991");
  EXPECT_EQ(format_date_long(day_from_ymd(1991, 3, 5)), " 5 MAR 1991");
  EXPECT_EQ(format_date_long(0), "           ");
  EXPECT_EQ(format_yymmdd(apr8), "950408");
  EXPECT_EQ(format_yymmdd(day_from_ymd(2003, 1, 9)), "030109");
  EXPECT_EQ(format_time_hhmm(time_from_hms(9, 30)), " 9:30");
  EXPECT_EQ(format_time_hhmm(time_from_hms(14, 5)), "14:05");
  EXPECT_EQ(format_time_hhmm(0), "  :  ");
  EXPECT_EQ(format_time_hhmmss(360001), "01:00:00");
}

TEST(Formats, MoneyZipPhoneNumbers) {
  EXPECT_EQ(format_money(6.5), "$6.50");
  EXPECT_EQ(format_money(6.5, 7), "$  6.50");
  EXPECT_EQ(format_money(0, 6), "$ 0.00");
  // A tenth of a cent below zero rounds to negative zero, which must print without a sign.
  EXPECT_EQ(format_money(-0.001), "$0.00");
  EXPECT_EQ(format_zip(1234), "01234");
  EXPECT_EQ(format_zip(0), "00000");
  EXPECT_EQ(format_phone(6175551234LL), "(617)555-1234");
  EXPECT_EQ(format_phone(0), "(000)000-0000");
  EXPECT_EQ(format_number(7, 3), "  7");
  EXPECT_EQ(format_number_zeros(7, 3), "007");
  EXPECT_EQ(pad_text("ABCDEF", 4), "ABCD");
  EXPECT_EQ(pad_text("AB", 4), "AB  ");
}

TEST(Formats, ZEROIZEDATE) {
  EXPECT_EQ(ZEROIZEDATE(" 4/ 8/95", 8), "04/08/95");
  EXPECT_EQ(ZEROIZEDATE("12/25/1995", 10), "12/25/1995");
  EXPECT_EQ(ZEROIZEDATE(" 4/ 8/95 trailing", 8), "04/08/95");
  // A text shorter than the length comes back at its own length; it is not filled up.
  EXPECT_EQ(ZEROIZEDATE(" 4", 10), "04");
}

// The century turns between 79 (2079) and 80 (1980). 1900 is no leap year, so its 29 February is
// refused. Zeros in all three parts mean no date, while a zero month beside a real day and year is
// an error.
TEST(TypedDates, TwoAndFourDigitYears) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> day;
  } cases[] = {
      {"04/08/95", day_from_ymd(1995, 4, 8)},
      {" 4/ 8/95", day_from_ymd(1995, 4, 8)},
      {"01/01/00", day_from_ymd(2000, 1, 1)},
      {"12/31/79", day_from_ymd(2079, 12, 31)},
      {"01/01/80", day_from_ymd(1980, 1, 1)},
      {"12/31/2050", day_from_ymd(2050, 12, 31)},
      {"02/29/96", day_from_ymd(1996, 2, 29)},
      {"02/29/2000", day_from_ymd(2000, 2, 29)},
      {"02/29/95", std::nullopt},
      {"02/29/1900", std::nullopt},
      {"13/01/95", std::nullopt},
      {"00/10/95", std::nullopt},
      {"04/31/95", std::nullopt},
      {"4-8-95", std::nullopt},
      {"04/08/995", std::nullopt},
      {"  /  /  ", 0},
      {"00/00/00", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date(c.text), c.day) << c.text;
}

TEST(TypedTimes, Ranges) {
  EXPECT_EQ(parse_time("09:30"), time_from_hms(9, 30));
  EXPECT_EQ(parse_time(" 9:30"), time_from_hms(9, 30));
  EXPECT_EQ(parse_time("23:59:59"), time_from_hms(23, 59, 59));
  // Typed zeros are midnight, stored as 1; the blank field below is no time, stored as 0.
  EXPECT_EQ(parse_time("00:00"), 1);
  EXPECT_EQ(parse_time("  :  "), 0);
  EXPECT_EQ(parse_time("24:00"), std::nullopt);
  EXPECT_EQ(parse_time("12:60"), std::nullopt);
  EXPECT_EQ(parse_time("12"), std::nullopt);
}

TEST(FakeClockTime, TodayAndTimeOfDay) {
  FakeClock clock;
  clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(14, 5, 30));
  EXPECT_EQ(today(clock), day_from_ymd(2026, 12, 22));
  EXPECT_EQ(time_of_day(clock), time_from_hms(14, 5, 30));
  // 14:05:30 plus ten hours is 24:05:30, so the day steps on by one and the time wraps to
  // 00:05:30.
  clock.advance_ms(10 * 3600 * 1000);  // past midnight
  EXPECT_EQ(today(clock), day_from_ymd(2026, 12, 23));
  EXPECT_EQ(time_of_day(clock), time_from_hms(0, 5, 30));
}

}  // namespace
}  // namespace koba::platform
