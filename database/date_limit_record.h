// date_limit_record: one entry of the listing dates file "date_limit.db",
// 8 bytes: a code and the first day on which it has data (replay days
// before it have none).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/day_date.h"

#pragma pack(push, 1)
struct date_limit_record {
  std::int32_t code;  // the number of the six-digit code text
  day_date first_date;
};
#pragma pack(pop)

static_assert(sizeof(date_limit_record) == 8);
static_assert(offsetof(date_limit_record, code) == 0);
static_assert(offsetof(date_limit_record, first_date) == 4);
