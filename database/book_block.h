// book_block: the order-book part of a quote snapshot, 123 bytes, packed,
// filled by get_quote (database slot 5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/tick_record.h"

#pragma pack(push, 1)
struct book_block {
  std::uint8_t trade_now;      // the stock's trade-now flag
  std::uint8_t price_changed;  // trade now, and the current tick's price differs from the previous tick's
  tick_record tick;            // copy of the current tick (zero before the first trade)
  // Volume changes against the previous tick, level 1 first: a level's
  // volume minus the volume the previous tick showed at the same price on
  // the same side, or its whole volume when that price was not shown.
  std::int32_t bid_changes[5];
  std::int32_t ask_changes[5];
};
#pragma pack(pop)

static_assert(sizeof(book_block) == 123);
static_assert(offsetof(book_block, trade_now) == 0);
static_assert(offsetof(book_block, price_changed) == 1);
static_assert(offsetof(book_block, tick) == 2);
static_assert(offsetof(book_block, bid_changes) == 83);
static_assert(offsetof(book_block, ask_changes) == 103);
