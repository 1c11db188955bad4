// gb_record: one share-capital figure of a gb file, 12 bytes. Files hold
// them newest first (descending dates); readers that need ascending order
// reverse them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"

#pragma pack(push, 1)
struct gb_record {
  date_stamp date;  // from which the figure applies; time fields zero
  std::uint8_t reserved[2];
  std::int32_t float_shares;  // units of 10,000 shares
};
#pragma pack(pop)

static_assert(sizeof(gb_record) == 12);
static_assert(offsetof(gb_record, date) == 0);
static_assert(offsetof(gb_record, reserved) == 6);
static_assert(offsetof(gb_record, float_shares) == 8);
