// trade_record: one executed trade (a fill or a forced sale).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"
#include "database/price3.h"

#pragma pack(push, 1)
struct trade_record {
  std::int32_t code;
  std::int32_t side;         // 1 buy, 2 sell
  price3 fill_price;
  std::int32_t volume;
  std::int64_t amount;       // magnitude of the cash change, cents
  std::uint32_t trade_date;  // local date of recording: day u8, month u8, year u16 (a date key)
  std::int32_t stamp_tax;    // cents
  std::int32_t commission;   // cents
  date_stamp filled_at;      // replay moment of the trade
};
#pragma pack(pop)

static_assert(sizeof(trade_record) == 41);
static_assert(offsetof(trade_record, side) == 4);
static_assert(offsetof(trade_record, fill_price) == 8);
static_assert(offsetof(trade_record, volume) == 11);
static_assert(offsetof(trade_record, amount) == 15);
static_assert(offsetof(trade_record, trade_date) == 23);
static_assert(offsetof(trade_record, stamp_tax) == 27);
static_assert(offsetof(trade_record, commission) == 31);
static_assert(offsetof(trade_record, filled_at) == 35);
