/*
 * Folds a day's ticks into price bars. Both public builders feed add_trade one tick at a time, and
 * it relies on time order, since the first tick seen sets the open and the latest one the close.
 * The five-minute builder then makes a second pass to fill the gaps.
 */
#include "tools/market/bar_aggregation.h"

#include <algorithm>

namespace {

// Widening to 64 bits before multiplying keeps large trades from overflowing: 10.50 at 200 shares
// gives 1050 * 200 = 210000.
std::int64_t amount_of(const tick_record& t, bool is_index) {
  return is_index ? std::int64_t(t.volume) * 100 : t.price.in_cents() * std::int64_t(t.volume);
}

void add_trade(bar_record* bar, const tick_record& t, bool is_index, bool first) {
  if (first) {
    bar->open = bar->high = bar->low = t.price;
    bar->volume = 0;
    bar->amount = 0;
  }
  bar->close = t.price;
  if (t.price > bar->high) bar->high = t.price;
  if (t.price < bar->low) bar->low = t.price;
  bar->volume += t.volume;
  bar->amount += amount_of(t, is_index);
}

}  // namespace

int five_minute_index(int trading_seconds) {
  if (trading_seconds < 0) return 0;
  // 299 gives bar 0 and 300 bar 1; 14400 / 300 = 48 is capped to 47.
  return std::min(trading_seconds / 300, five_minute_bars_per_day - 1);
}

bar_record daily_bar_of(const std::vector<tick_record>& ticks, bool is_index) {
  bar_record bar{};
  for (std::size_t i = 0; i < ticks.size(); ++i) add_trade(&bar, ticks[i], is_index, i == 0);
  return bar;
}

std::array<bar_record, five_minute_bars_per_day> five_minute_bars_of(const std::vector<tick_record>& ticks,
                                                                     bool is_index) {
  std::array<bar_record, five_minute_bars_per_day> bars{};
  std::array<bool, five_minute_bars_per_day> traded{};
  for (const tick_record& t : ticks) {
    const int i = five_minute_index(t.time);
    add_trade(&bars[i], t, is_index, !traded[i]);
    traded[i] = true;
  }
  bool have_price = false;
  price3 last{};
  for (int i = 0; i < five_minute_bars_per_day; ++i) {
    if (traded[i]) {
      last = bars[i].close;
      have_price = true;
    } else if (have_price) {
      bars[i].open = bars[i].close = bars[i].high = bars[i].low = last;
    }
  }
  return bars;
}
