// Weekly bars from daily bars.
#pragma once

#include <vector>

#include "database/chart_bar.h"
#include "database/date_stamp.h"

// Merges the daily bars (in date order) week by week: a bar opens a week
// that ends on the Friday of its Gregorian week (a Sunday bar's Friday is
// five days later, a Saturday bar's the day before), and the bars dated up
// to that Friday join it (high and low extended, their close, volume,
// amount and turnover summed, their stamp). Appends to `*weekly`.
void weekly_bars(const std::vector<chart_bar>& daily, std::vector<chart_bar>* weekly);

// Days since 1970-01-01 of a Gregorian date, and the weekday (0 Sunday).
long days_from_civil(int year, unsigned month, unsigned day);
int weekday_of(date_stamp date);
