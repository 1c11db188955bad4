// daily_record: one trading day of a daily file (kind day, one calendar
// year of one code), 32 bytes. The file holds them in ascending date order,
// one per day on which the code traded.
#pragma once

#include <cstddef>

#include "database/bar_record.h"
#include "database/day_date.h"

#pragma pack(push, 1)
struct daily_record {
  day_date date;
  bar_record bar;
};
#pragma pack(pop)

static_assert(sizeof(daily_record) == 32);
static_assert(offsetof(daily_record, date) == 0);
static_assert(offsetof(daily_record, bar) == 4);
