/*
 * Decides which dates are trading days, using plain date arithmetic and a table of lunar new year
 * dates. Dates are turned into day numbers, from which both the weekday and the distance to the
 * festival follow. trading_days_from steps through the calendar one day at a time and keeps the
 * days that is_closed_day lets through.
 */
#include "tools/market/exchange_calendar.h"

namespace {

struct festival {
  unsigned year, month, day;
};

// The first day of the lunar new year.
constexpr festival festivals[] = {
    {2000, 2, 5},  {2001, 1, 24}, {2002, 2, 12}, {2003, 2, 1},  {2004, 1, 22}, {2005, 2, 9},
    {2006, 1, 29}, {2007, 2, 18}, {2008, 2, 7},  {2009, 1, 26}, {2010, 2, 14}, {2011, 2, 3},
    {2012, 1, 23}, {2013, 2, 10}, {2014, 1, 31}, {2015, 2, 19}, {2016, 2, 8},  {2017, 1, 28},
    {2018, 2, 16}, {2019, 2, 5},  {2020, 1, 25}, {2021, 2, 12}, {2022, 2, 1},  {2023, 1, 22},
    {2024, 2, 10}, {2025, 1, 29}, {2026, 2, 17}, {2027, 2, 6},  {2028, 1, 26}, {2029, 2, 13},
    {2030, 2, 3},  {2031, 1, 23}, {2032, 2, 11}, {2033, 1, 31}, {2034, 2, 19}, {2035, 2, 8},
};

// Days since 1970-01-01 (negative before).
long days_since_epoch(unsigned year, unsigned month, unsigned day) {
  // Howard Hinnant's days_from_civil.
  const int y = static_cast<int>(year) - (month <= 2 ? 1 : 0);
  // Years are counted from March, so a leap day falls at the end of its year. For 1970-01-01, y is
  // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long>(era) * 146097 + static_cast<long>(doe) - 719468;
}

bool in_spring_festival_week(unsigned year, unsigned month, unsigned day) {
  const long today = days_since_epoch(year, month, day);
  // The week may start in the previous year's table entry only for a
  // festival on 1 January, which does not occur in the table; looking at
  // this year's festival is enough.
  day_date f = spring_festival(year);
  // A zero year means the table has no entry, so no day of that year is closed for the festival.
  if (f.year == 0) return false;
  // The closure starts the day before the festival: 2010-02-14 closes 13 to 19 February.
  const long first = days_since_epoch(f.year, f.month, f.day) - 1;
  return today >= first && today <= first + 6;
}

}  // namespace

// Returns 0 for a month outside 1 to 12. Century years are leap only when divisible by 400: 2000
// is, 1900 is not.
int days_in_month(unsigned year, unsigned month) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : lengths[month - 1];
}

day_date next_calendar_day(day_date date) {
  unsigned y = date.year, m = date.month, d = date.day + 1u;
  if (static_cast<int>(d) > days_in_month(y, m)) {
    d = 1;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  return day_date::make(y, m, d);
}

int weekday_of(day_date date) {
  const long days = days_since_epoch(date.year, date.month, date.day);
  const long w = (days + 4) % 7;  // 1970-01-01 was a Thursday
  // The remainder is negative for dates far enough before 1970: 1969-12-27 is day -5, giving -1,
  // which becomes 6, a Saturday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

day_date spring_festival(unsigned year) {
  for (const festival& f : festivals)
    if (f.year == year) return day_date::make(f.year, f.month, f.day);
  return day_date::make(0, 0, 0);
}

bool is_closed_day(unsigned year, unsigned month, unsigned day) {
  const int w = weekday_of(day_date::make(year, month, day));
  if (w == 0 || w == 6) return true;
  if (month == 1 && day == 1) return true;
  if (month == 5 && day <= 3) return true;
  if (month == 10 && day <= 7) return true;
  return in_spring_festival_week(year, month, day);
}

// A count of zero or less gives an empty list. Two days from Friday 2010-02-12 are the 12th and
// the 22nd, as the festival week and a weekend lie between.
std::vector<day_date> trading_days_from(day_date first, int count) {
  std::vector<day_date> days;
  day_date d = first;
  while (static_cast<int>(days.size()) < count) {
    if (!is_closed_day(d.year, d.month, d.day)) days.push_back(d);
    d = next_calendar_day(d);
  }
  return days;
}
