// chart_info: what get_chart_bars (database slot 2) reports besides the
// bars, 12 bytes, packed, zero-filled first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"

#pragma pack(push, 1)
struct chart_info {
  std::int32_t count;       // number of bars returned
  date_stamp next_change;   // time fields only: when the last bar changes next
  std::uint8_t ex_rights;   // 1 when the current replay day is an ex-rights day of the stock
  std::uint8_t zero;
};
#pragma pack(pop)

static_assert(sizeof(chart_info) == 12);
static_assert(offsetof(chart_info, count) == 0);
static_assert(offsetof(chart_info, next_change) == 4);
static_assert(offsetof(chart_info, ex_rights) == 10);
static_assert(offsetof(chart_info, zero) == 11);
