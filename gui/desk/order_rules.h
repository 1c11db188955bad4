// order_rules: the exchange's rules for an order, as the desk checks them
// before an order reaches the database: the lot rule, the largest volume
// of one order, the price grid and the day's price band. Every check
// answers the refusal's reason (GBK), empty when the order passes.
//
// Pure functions of their facts; the desk gathers the facts (holding,
// previous close, ex-rights reference, the stock's trading-day number, the
// current name) from the other modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/date_stamp.h"
#include "support/st_days.h"

enum class board {
  main,    // Shanghai and Shenzhen main boards
  growth,  // 300xxx and 301xxx
  star,    // 688xxx and 689xxx
};

board board_of(int code);

// Whether a current name marks special treatment ("ST..." or "*ST...").
bool is_st_name(const std::string& gbk_name);

// Whether the stock was ST on `day`: what the tree's ST days say
// (st_days.h) where they cover the code and day, otherwise its current name.
bool is_st_on_day(const std::vector<st_day_run>& runs, int code, const date_stamp& day,
                  const std::string& gbk_name);

// The largest volume one order may have on the code's board.
std::int64_t largest_order_volume(int code);

// A buy: multiples of 100; on the star board at least 200, then any number.
// Also the largest volume of one order.
std::string buy_volume_refusal(int code, std::int64_t volume);
// A sell of `volume` out of a holding of `held` shares: multiples of 100,
// optionally plus the holding's whole odd part in the same order; on the
// star board at least 200, then any number, or the whole holding when it is
// below 200. Also the largest volume of one order. (Whether that many are
// sellable today is the account's question.)
std::string sell_volume_refusal(int code, std::int64_t volume, std::int64_t held);

// The largest buy volume the lot rule allows up to `affordable` shares
// (which the reservation function gave): rounded down to 100 (star board:
// any number of at least 200), at most the largest order volume.
std::int64_t lot_buyable_volume(int code, std::int64_t affordable);

// What the band of a day depends on.
struct band_facts {
  int code = 0;
  date_stamp day{};            // the replay day
  bool st = false;             // ST on the day (is_st_on_day)
  std::int64_t reference = 0;  // cents: the previous close, adjusted on an ex-rights day; 0 = unknown
  int trading_day_number = 0;  // 1 on the stock's first day with data, 0 = unknown (long listed)
  date_stamp listed{};         // the stock's first day with data (when trading_day_number > 0)
};

struct price_band {
  bool limited = false;  // false: no band today (first days of a listing, or no reference)
  int percent = 0;
  std::int64_t up = 0;    // cents, 涨停
  std::int64_t down = 0;  // cents, 跌停
};

price_band band_of(const band_facts& f);

// A limit price in cents against the day's band.
std::string price_band_refusal(const price_band& band, std::int64_t price_cents);

// The text of a typed price that lies off the 0.01 grid ("10.005"): the
// refusal; empty when the text is not such a price.
std::string price_grid_refusal(const std::string& typed);
