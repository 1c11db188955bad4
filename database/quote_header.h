// quote_header: the running quote of a loaded stock, 102 bytes, packed,
// little-endian. It is the first part of the stock data object
// (stock_data.h); get_quote (database slot 5) copies it to the caller.
//
// Amounts are in units of 1/10000 yuan: a tick adds its price in cents x
// volume x 100 (an index, market "zs": volume x 10000), a five-minute bar
// its stored amount (cents) x 100.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"
#include "database/price3.h"

// The state of a stock's data on its replay day.
enum stock_state : std::int32_t {
  STOCK_READY = 0,         // the day's data is present
  STOCK_DATA_MISSING = 1,  // the day's data is not available locally (yet)
  STOCK_NOT_LISTED = 2,    // not yet listed on the replay day
};

#pragma pack(push, 1)
struct quote_header {
  std::uint8_t present;           // 1 once the loader created the object
  std::int32_t code;
  std::int32_t state;             // stock_state
  date_stamp day;                 // the replay day the data was loaded for
  std::int32_t time;              // trading_seconds of the current tick
  price3 open;
  price3 previous_close;
  price3 last;
  price3 high;
  price3 low;
  std::int32_t tick_volume;       // volume of the current tick
  std::int64_t volume;            // total volume
  std::int64_t amount;            // total amount, 1/10000 yuan
  std::int32_t change;            // last - previous close, cents
  float change_ratio;             // change / previous close; 0 when that is 0
  std::int32_t float_shares;      // units of 10,000 shares
  float turnover;                 // percent; never computed for an index
  float speed;                    // five-minute speed
  float amplitude;                // (high - low) / previous close
  float volume_ratio;
  std::uint32_t first_tick_address;  // low 32 bits of an in-process address; meaningless to callers
  std::int32_t ticks_so_far;      // index of the current tick + 1
  std::int32_t outer_volume;      // sum of 'B'/'b' tick volumes
  std::int32_t inner_volume;      // sum of 'S'/'s' tick volumes
  std::int32_t average_volume_per_minute;  // over the preceding days
};
#pragma pack(pop)

static_assert(sizeof(quote_header) == 102);
static_assert(offsetof(quote_header, present) == 0);
static_assert(offsetof(quote_header, code) == 1);
static_assert(offsetof(quote_header, state) == 5);
static_assert(offsetof(quote_header, day) == 9);
static_assert(offsetof(quote_header, time) == 15);
static_assert(offsetof(quote_header, open) == 19);
static_assert(offsetof(quote_header, previous_close) == 22);
static_assert(offsetof(quote_header, last) == 25);
static_assert(offsetof(quote_header, high) == 28);
static_assert(offsetof(quote_header, low) == 31);
static_assert(offsetof(quote_header, tick_volume) == 34);
static_assert(offsetof(quote_header, volume) == 38);
static_assert(offsetof(quote_header, amount) == 46);
static_assert(offsetof(quote_header, change) == 54);
static_assert(offsetof(quote_header, change_ratio) == 58);
static_assert(offsetof(quote_header, float_shares) == 62);
static_assert(offsetof(quote_header, turnover) == 66);
static_assert(offsetof(quote_header, speed) == 70);
static_assert(offsetof(quote_header, amplitude) == 74);
static_assert(offsetof(quote_header, volume_ratio) == 78);
static_assert(offsetof(quote_header, first_tick_address) == 82);
static_assert(offsetof(quote_header, ticks_so_far) == 86);
static_assert(offsetof(quote_header, outer_volume) == 90);
static_assert(offsetof(quote_header, inner_volume) == 94);
static_assert(offsetof(quote_header, average_volume_per_minute) == 98);
