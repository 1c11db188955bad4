// chart_bar: one bar of a chart, 42 bytes, packed; what get_chart_bars
// (database slot 2) returns and what every bar builder appends.
//
// The builders keep amounts in cents (a tick adds its price in cents x
// volume; an index, market "zs", adds volume x 100); get_chart_bars
// multiplies them by 100 before it returns them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"
#include "database/price3.h"

#pragma pack(push, 1)
struct chart_bar {
  price3 open;
  price3 close;
  price3 high;
  price3 low;
  std::int64_t volume;
  std::int64_t amount;
  date_stamp stamp;  // the day and the time its period ends (daily bars: time zero)
  double turnover;
};
#pragma pack(pop)

static_assert(sizeof(chart_bar) == 42);
static_assert(offsetof(chart_bar, open) == 0);
static_assert(offsetof(chart_bar, close) == 3);
static_assert(offsetof(chart_bar, high) == 6);
static_assert(offsetof(chart_bar, low) == 9);
static_assert(offsetof(chart_bar, volume) == 12);
static_assert(offsetof(chart_bar, amount) == 20);
static_assert(offsetof(chart_bar, stamp) == 28);
static_assert(offsetof(chart_bar, turnover) == 34);

// Chart period codes; each intraday period is a bucket length on the
// trading_seconds axis.
enum chart_period : int {
  PERIOD_1_MINUTE = 0,
  PERIOD_5_MINUTES = 1,
  PERIOD_15_MINUTES = 2,
  PERIOD_30_MINUTES = 3,
  PERIOD_60_MINUTES = 4,
  PERIOD_DAY = 5,
  PERIOD_WEEK = 6,
};
