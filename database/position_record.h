// position_record: one held stock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/price3.h"

#pragma pack(push, 1)
struct position_record {
  std::int32_t code;
  price3 avg_price;
  std::int32_t total_volume;
  std::int32_t available_volume;  // recomputed on every read of the positions file
};
#pragma pack(pop)

static_assert(sizeof(position_record) == 15);
static_assert(offsetof(position_record, avg_price) == 4);
static_assert(offsetof(position_record, total_volume) == 7);
static_assert(offsetof(position_record, available_volume) == 11);
