// The trading days of the sample market: weekdays without the exchanges'
// fixed holidays.
//
//   New Year         1 January
//   Spring Festival  the week from New Year's Eve of the lunar calendar to
//                    the fifth day of the new year (seven days), from a table
//                    of the festival's dates for 2000 to 2035
//   Labour Day       1 to 3 May
//   National Day     1 to 7 October
//
// Years outside the table have no Spring Festival closure.
#pragma once

#include <vector>

#include "database/day_date.h"

// Whether the exchanges are closed on that calendar day (weekend or holiday).
bool is_closed_day(unsigned year, unsigned month, unsigned day);

// The first day of the lunar new year in `year` (e.g. 2010-02-14), or a
// zero date when the year is outside the table.
day_date spring_festival(unsigned year);

// `count` trading days from `first` on (`first` itself when it is one), in
// ascending order.
std::vector<day_date> trading_days_from(day_date first, int count);

// Calendar arithmetic on proleptic Gregorian dates.
int days_in_month(unsigned year, unsigned month);
day_date next_calendar_day(day_date date);
// 0 Sunday .. 6 Saturday.
int weekday_of(day_date date);
