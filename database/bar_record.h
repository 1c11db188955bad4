// bar_record: one bar of the daily and five-minute market data files,
// 28 bytes, packed, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/price3.h"

#pragma pack(push, 1)
struct bar_record {
  price3 open;
  price3 close;
  price3 high;
  price3 low;
  std::int64_t volume;
  std::int64_t amount;  // cents: sum of price in cents * volume over the bar's trades
};
#pragma pack(pop)

static_assert(sizeof(bar_record) == 28);
static_assert(offsetof(bar_record, open) == 0);
static_assert(offsetof(bar_record, close) == 3);
static_assert(offsetof(bar_record, high) == 6);
static_assert(offsetof(bar_record, low) == 9);
static_assert(offsetof(bar_record, volume) == 12);
static_assert(offsetof(bar_record, amount) == 20);
