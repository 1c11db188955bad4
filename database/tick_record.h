// tick_record: one decoded trade of a tick file with the five-level book at
// that moment, 81 bytes, packed, little-endian. It also crosses the
// database operation table (get_ticks_until).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/price3.h"

#pragma pack(push, 1)
// One level of the book: price, then volume.
struct book_level {
  price3 price;
  std::int32_t volume;
};

struct tick_record {
  std::uint16_t time;     // trading_seconds
  price3 price;           // trade price
  std::uint8_t zero;      // always 0
  std::int32_t volume;
  std::uint8_t direction; // 'B'/'b' buyer-initiated, 'S'/'s' seller-initiated
  book_level asks[5];     // level 1 first
  book_level bids[5];
};
#pragma pack(pop)

static_assert(sizeof(book_level) == 7);
static_assert(sizeof(tick_record) == 81);
static_assert(offsetof(tick_record, time) == 0);
static_assert(offsetof(tick_record, price) == 2);
static_assert(offsetof(tick_record, zero) == 5);
static_assert(offsetof(tick_record, volume) == 6);
static_assert(offsetof(tick_record, direction) == 10);
static_assert(offsetof(tick_record, asks) == 11);
static_assert(offsetof(tick_record, asks) + offsetof(book_level, volume) == 14);
static_assert(offsetof(tick_record, bids) == 46);
static_assert(offsetof(tick_record, bids) + offsetof(book_level, volume) == 49);
