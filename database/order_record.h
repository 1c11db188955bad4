// order_record: one limit order. The element of the pending orders, the
// record of the orders file and what crosses the operation table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"
#include "database/price3.h"

inline constexpr std::int32_t ORDER_SIDE_BUY = 1;
inline constexpr std::int32_t ORDER_SIDE_SELL = 2;

#pragma pack(push, 1)
struct order_record {
  std::int32_t code;          // six-digit stock code as a number
  std::int32_t side;          // ORDER_SIDE_BUY or ORDER_SIDE_SELL
  price3 limit;               // limit price
  std::int32_t volume;        // shares
  date_stamp placed_at;       // replay moment of placement; identifies the order
  std::int32_t tick_cursor;   // next tick to examine; -1 = not yet positioned
  price3 fill_price;          // set by the matching rule
  std::int32_t commission;    // cents, set by the fill
  std::int32_t stamp_tax;     // cents, set by the fill
  date_stamp filled_at;       // set by the matching rule
};
#pragma pack(pop)

static_assert(sizeof(order_record) == 42);
static_assert(offsetof(order_record, side) == 4);
static_assert(offsetof(order_record, limit) == 8);
static_assert(offsetof(order_record, volume) == 11);
static_assert(offsetof(order_record, placed_at) == 15);
static_assert(offsetof(order_record, tick_cursor) == 21);
static_assert(offsetof(order_record, fill_price) == 25);
static_assert(offsetof(order_record, commission) == 28);
static_assert(offsetof(order_record, stamp_tax) == 32);
static_assert(offsetof(order_record, filled_at) == 36);
