// five_minute_record: one trading day of a five-minute file (kind m5, one
// calendar month of one code), 1,348 bytes. Bar i covers the i-th
// five-minute interval of the 240-minute trading day: bar 0 is 9:30-9:35,
// bar 23 11:25-11:30, bar 24 13:00-13:05, bar 47 14:55-15:00.
#pragma once

#include <cstddef>

#include "database/bar_record.h"
#include "database/day_date.h"

inline constexpr int five_minute_bars_per_day = 48;

#pragma pack(push, 1)
struct five_minute_record {
  day_date date;
  bar_record bars[five_minute_bars_per_day];
};
#pragma pack(pop)

static_assert(sizeof(five_minute_record) == 1348);
static_assert(offsetof(five_minute_record, date) == 0);
static_assert(offsetof(five_minute_record, bars) == 4);
static_assert(sizeof(five_minute_record::bars) == 1344);
