#include "tools/import/minute_trades.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::int64_t max_tick_volume = std::numeric_limits<std::int32_t>::max();

// The amount of `volumes` at `prices` (cents).
std::int64_t amount_of(const std::array<std::int64_t, 4>& prices, const std::array<std::int64_t, 4>& volumes) {
  std::int64_t sum = 0;
  for (int k = 0; k < 4; ++k) sum += prices[k] * volumes[k];
  return sum;
}

std::array<std::int64_t, 4> spread_volume(const std::array<std::int64_t, 4>& prices, int high_at, int low_at,
                                          std::int64_t volume, std::int64_t amount) {
  std::array<std::int64_t, 4> v{};
  std::int64_t rest = volume;
  if (volume >= 4) {
    v.fill(1);
    rest -= 4;
  }
  const std::int64_t high = prices[high_at], low = prices[low_at];
  const std::int64_t base = amount_of(prices, v);
  if (high > low) {
    // x shares at the high and rest - x at the low.
    const long double want = static_cast<long double>(amount - base - rest * low) / static_cast<long double>(high - low);
    std::int64_t x = want <= 0 ? 0 : want >= static_cast<long double>(rest) ? rest : static_cast<std::int64_t>(want + 0.5L);
    v[high_at] += x;
    v[low_at] += rest - x;
  } else {
    v[3] += rest;  // one price: the amount is what it is
  }
  // One share moved between two points, when that comes nearer.
  std::int64_t best = std::llabs(amount_of(prices, v) - amount);
  for (int from = 0; from < 4 && best > 0; ++from)
    for (int to = 0; to < 4; ++to) {
      const std::int64_t floor = volume >= 4 ? 1 : 0;
      if (from == to || v[from] <= floor) continue;
      const std::int64_t moved = std::llabs(amount_of(prices, v) - prices[from] + prices[to] - amount);
      if (moved < best) {
        --v[from];
        ++v[to];
        best = moved;
      }
    }
  return v;
}

void add_book(tick_record* t, std::int64_t bar_volume) {
  std::int64_t level = bar_volume / 10 / 100 * 100;
  if (level < 100) level = 100;
  if (level > max_tick_volume) level = max_tick_volume;
  const std::int64_t p = t->price.in_cents();
  for (int i = 0; i < 5; ++i) {
    const std::int64_t ask = p + 1 + i, bid = p - 1 - i;
    if (ask <= 6553599) t->asks[i] = book_level{price3::from_cents(ask), static_cast<std::int32_t>(level)};
    if (bid >= 1) t->bids[i] = book_level{price3::from_cents(bid), static_cast<std::int32_t>(level)};
  }
}

}  // namespace

void synthesize_trades(const std::vector<minute_bar_input>& bars, std::vector<tick_record>* ticks,
                       std::vector<int>* odd_amounts) {
  std::int64_t last = ticks->empty() ? -1 : ticks->back().price.in_cents();
  for (const minute_bar_input& in : bars) {
    const bar_record& b = in.bar;
    const std::int64_t open = b.open.in_cents(), high = b.high.in_cents(), low = b.low.in_cents(),
                       close = b.close.in_cents();
    const bool high_first = high - open <= open - low;
    const std::array<std::int64_t, 4> prices = {open, high_first ? high : low, high_first ? low : high, close};
    const int high_at = high_first ? 1 : 2, low_at = high_first ? 2 : 1;
    if (b.amount < low * b.volume || b.amount > high * b.volume) odd_amounts->push_back(in.start);
    const std::array<std::int64_t, 4> volumes = spread_volume(prices, high_at, low_at, b.volume, b.amount);
    for (int k = 0; k < 4; ++k) {
      std::int64_t left = volumes[k];
      const int time = in.start + in.length * k / 4;
      do {
        tick_record t{};
        t.time = static_cast<std::uint16_t>(time);
        t.price = price3::from_cents(prices[k]);
        t.volume = static_cast<std::int32_t>(std::min(left, max_tick_volume));
        left -= t.volume;
        t.direction = prices[k] >= last ? 'B' : 'S';
        last = prices[k];
        add_book(&t, b.volume);
        ticks->push_back(t);
      } while (left > 0);
    }
  }
}
