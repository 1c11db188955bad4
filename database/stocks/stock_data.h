// stock_data: one loaded stock on the current replay day: the running
// quote, the day's ticks and bars, the previous day's summary and the
// share-capital and corporate-action lists.
//
// Made by the stock loader (stock_loader.h), owned by the loaded-stocks
// list (stock_cache.h), freed by free_all_fenshi_stock. Once it is in that
// list every field is read and written only while holding stocks_lock
// (module_state.h); the loader fills a new object before it is listed,
// when no other thread can see it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/bar_record.h"
#include "database/chart_bar.h"
#include "database/day_date.h"
#include "database/ex_record.h"
#include "database/gb_record.h"
#include "database/market_data/market_file_cache.h"
#include "database/quote_header.h"
#include "database/tick_record.h"

// The previous trading day's daily bar as the quote shows it before the
// first trade (amount in 1/10000 yuan, as the quote's).
struct previous_day_summary {
  price3 open{};
  price3 close{};  // the quote's previous close
  price3 high{};
  price3 low{};
  std::uint32_t volume = 0;  // low 32 bits of the bar's volume
  std::int64_t amount = 0;
  std::int32_t change = 0;   // against the day before, cents
  float change_ratio = 0;
  chart_bar bar{};           // the whole bar
};

struct stock_data {
  quote_header header{};  // the quote; get_quote copies it

  // The quote's position in `ticks`: the tick it currently reflects and the
  // tick the five-minute speed compares with; -1 before the first refresh
  // that found one.
  int current = -1;
  int five_minute_back = -1;
  // The times of the current and the next tick (INT_MAX: none), kept by the
  // quote refresh for the tick at `times_of` so that a replay step that
  // brings no trade reads nothing but these.
  int times_of = -1;
  int current_time = 0;
  int next_time = 0;
  // 1 when the current tick's time equals the time of the last refresh.
  std::uint8_t trade_now = 0;
  char market[3] = {};                         // "sh", "sz", "zs" (index) or ""
  std::int32_t average_volume_per_minute = 0;  // over up to 5 preceding days

  std::vector<tick_record> ticks;            // the replay day's trades in time order
  std::vector<bar_record> five_minute_bars;  // the replay day's stored bars, at most 48
  std::vector<chart_bar> minute_bars;        // the replay day's one-minute bars built from `ticks`

  previous_day_summary previous;

  day_date listing_date{};  // first day with data; zero when unknown
  int listing_index = 0;    // its calendar index; 0 when unknown

  // Made on first use (see price_adjustment.h and stock_float_shares.h):
  // empty for an index.
  bool has_float_shares = false;
  std::vector<gb_record> float_shares;  // ascending dates
  bool has_actions = false;
  std::vector<ex_record> actions;       // file order

  // The daily and five-minute files read for this stock.
  stock_daily_cache daily_files;
  stock_five_minute_cache five_minute_files;

  bool is_index() const { return std::strcmp(market, "zs") == 0; }
  int tick_count() const { return static_cast<int>(ticks.size()); }
  const tick_record* current_tick() const { return current >= 0 ? &ticks[std::size_t(current)] : nullptr; }
};
