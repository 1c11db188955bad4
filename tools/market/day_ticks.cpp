#include "tools/market/day_ticks.h"

#include <algorithm>
#include <cmath>

#include "tools/market/market_plan.h"

namespace {

constexpr int day_seconds = 14400;
constexpr int snapshot_seconds = 3;

// Relative trading intensity at a trading second: high after the open and
// before the close, lowest around midday.
double intensity(double t) {
  return 1.0 + 2.5 * std::exp(-t / 1200.0) + 1.8 * std::exp(-(day_seconds - t) / 1500.0);
}

std::int64_t clamp_cents(double value, std::int64_t low, std::int64_t high) {
  const double rounded = std::floor(value + 0.5);
  if (rounded < static_cast<double>(low)) return low;
  if (rounded > static_cast<double>(high)) return high;
  return static_cast<std::int64_t>(rounded);
}

std::int32_t lots(sample_random& random, double mean_lots) {
  const double l = mean_lots * std::exp(0.9 * random.normal() - 0.4);
  return static_cast<std::int32_t>(std::clamp(std::floor(l), 1.0, 100000.0)) * 100;
}

// Sorted trade times: 0 and 14400 and `n - 2` between them. The exchange
// publishes a stock's state in snapshots about 3 seconds apart, so the
// trades between the open and the close land on a 3-second grid (its phase
// drawn per day). A stock trades in a share of the snapshots that follows
// the intraday profile; the busier the stock, the more snapshots carry
// several trades, which then share one second: about a fifth of the ticks
// of a stock at full density (4,000 ticks and more), fewer for quieter ones.
// A day busier than 90% of the snapshots puts every further trade into a
// shared second.
std::vector<int> trade_times(sample_random& random, int n) {
  const int inner = n - 2;
  const int phase = static_cast<int>(random.between(1, snapshot_seconds));
  const int slots = (day_seconds - 1 - phase) / snapshot_seconds + 1;  // phase + 3 j < 14400
  const double shared_share = 0.2 * std::min(1.0, inner / 4000.0);
  const int distinct = std::min(inner - static_cast<int>(inner * shared_share + 0.5), slots * 9 / 10);
  const double peak = intensity(0) + 1.8;

  std::vector<int> times;
  times.reserve(static_cast<std::size_t>(n));
  std::vector<bool> taken(static_cast<std::size_t>(slots), false);
  while (static_cast<int>(times.size()) < distinct) {
    const int slot = static_cast<int>(random.between(0, slots - 1));
    const int t = phase + snapshot_seconds * slot;
    if (taken[static_cast<std::size_t>(slot)] || random.uniform() * peak >= intensity(t)) continue;
    taken[static_cast<std::size_t>(slot)] = true;
    times.push_back(t);
  }
  // Further trades join snapshots already drawn, busy ones more often.
  for (int k = distinct; k < inner;) {
    const int t = times[static_cast<std::size_t>(random.between(0, distinct - 1))];
    if (random.uniform() * peak >= intensity(t)) continue;
    times.push_back(t);
    ++k;
  }
  times.push_back(0);
  times.push_back(day_seconds);
  std::sort(times.begin(), times.end());
  return times;
}

// The book between trades: orders rest, so most levels keep their price and
// volume from one trade to the next, and only a few change.
struct resting_book {
  std::int64_t asks[5] = {};  // prices in cents, 0: empty
  std::int64_t bids[5] = {};
  std::int32_t ask_volumes[5] = {};
  std::int32_t bid_volumes[5] = {};
};

// The volume resting at `price` on one side of `book`, or 0.
std::int32_t resting_volume(const std::int64_t* prices, const std::int32_t* volumes, std::int64_t price) {
  for (int i = 0; i < 5; ++i)
    if (prices[i] == price) return volumes[i];
  return 0;
}

std::int32_t next_volume(sample_random& random, std::int32_t resting, double activity) {
  if (resting > 0 && random.chance(0.75)) return resting;
  if (resting > 0 && random.chance(0.6)) return std::max<std::int32_t>(100, resting + lots(random, 8 * activity) *
                                                                                      (random.chance(0.5) ? 1 : -1));
  return lots(random, 30 * activity);
}

// One side's five prices from the best one outwards (`step` +1 for asks,
// -1 for bids), reusing the previous ladder's prices beyond the best.
void ladder(sample_random& random, std::int64_t best, int step, std::int64_t low, std::int64_t high,
            const std::int64_t* previous, std::int64_t* out) {
  std::int64_t price = best;
  for (int i = 0; i < 5; ++i) {
    if (price < low || price > high) {
      out[i] = 0;
      continue;
    }
    out[i] = price;
    // The next resting price beyond this one, or a cent or two further.
    std::int64_t next = 0;
    for (int k = 0; k < 5; ++k) {
      const std::int64_t p = previous[k];
      if (p != 0 && (p - price) * step > 0 && (next == 0 || (p - next) * step < 0)) next = p;
    }
    if (next == 0 || (next - price) * step > 3) next = price + step * (random.chance(0.8) ? 1 : 2);
    price = next;
  }
}

void fill_book(sample_random& random, tick_record* t, resting_book* book, std::int64_t price, char direction,
               std::int64_t low, std::int64_t high, double activity) {
  // The spread stays as it was while the old best price on the other side
  // still fits; otherwise mostly one cent.
  const std::int64_t fresh_spread = random.chance(0.7) ? 1 : random.between(2, 3);
  std::int64_t ask = price, bid = price;
  if (direction == 'B') {
    const std::int64_t old = book->bids[0];
    bid = old != 0 && old < price && price - old <= 3 && random.chance(0.7) ? old : std::max(low, price - fresh_spread);
  } else {
    const std::int64_t old = book->asks[0];
    ask = old != 0 && old > price && old - price <= 3 && random.chance(0.7) ? old : std::min(high, price + fresh_spread);
  }
  resting_book next;
  ladder(random, ask, +1, low, high, book->asks, next.asks);
  ladder(random, bid, -1, low, high, book->bids, next.bids);
  for (int i = 0; i < 5; ++i) {
    if (next.asks[i] != 0) {
      next.ask_volumes[i] = next_volume(random, resting_volume(book->asks, book->ask_volumes, next.asks[i]), activity);
      t->asks[i] = {price3::from_cents(next.asks[i]), next.ask_volumes[i]};
    }
    if (next.bids[i] != 0) {
      next.bid_volumes[i] = next_volume(random, resting_volume(book->bids, book->bid_volumes, next.bids[i]), activity);
      t->bids[i] = {price3::from_cents(next.bids[i]), next.bid_volumes[i]};
    }
  }
  *book = next;
}

}  // namespace

std::vector<tick_record> make_day_ticks(sample_random& random, const day_shape& shape) {
  const std::int64_t ref = shape.reference_cents;
  const std::int64_t high = limit_up_cents(ref);
  const std::int64_t low = limit_down_cents(ref);

  // Opening and closing prices; now and then a day closes at a limit.
  const double gap = shape.volatility * 0.3 * random.normal();
  double move = shape.drift + shape.volatility * random.normal();
  if (!shape.is_index && random.chance(0.01)) move = random.chance(0.5) ? 0.2 : -0.2;
  const std::int64_t open = clamp_cents(ref * (1.0 + gap), low, high);
  const std::int64_t close = clamp_cents(ref * (1.0 + move), low, high);

  int n = 241;  // an index: one trade a minute
  std::vector<int> times;
  if (shape.is_index) {
    for (int i = 0; i < n; ++i) times.push_back(i * 60);
  } else {
    const double wanted = shape.ticks_per_day * shape.activity * std::exp(0.3 * random.normal());
    n = static_cast<int>(std::clamp(wanted, 20.0, static_cast<double>(max_ticks_per_day)));
    times = trade_times(random, n);
  }

  // A Brownian bridge from the open to the close in log prices.
  const double start = std::log(static_cast<double>(open));
  const double end = std::log(static_cast<double>(close));
  const double sigma = shape.volatility * 0.9;
  std::vector<double> walk(static_cast<std::size_t>(n), 0.0);
  for (int i = 1; i < n; ++i) {
    const double dt = static_cast<double>(times[i] - times[i - 1]) / day_seconds;
    walk[i] = walk[i - 1] + sigma * std::sqrt(dt) * random.normal();
  }
  std::vector<tick_record> ticks(static_cast<std::size_t>(n));
  std::int64_t previous = ref;
  resting_book book;
  for (int i = 0; i < n; ++i) {
    const double f = static_cast<double>(times[i]) / day_seconds;
    const double x = start + (end - start) * f + walk[i] - f * walk[n - 1];
    std::int64_t price = i == 0 ? open : i == n - 1 ? close : clamp_cents(std::exp(x), low, high);
    tick_record& t = ticks[static_cast<std::size_t>(i)];
    t.time = static_cast<std::uint16_t>(times[i]);
    t.price = price3::from_cents(price);
    char direction = price > previous ? 'B' : price < previous ? 'S' : (random.chance(0.5) ? 'B' : 'S');
    if (price >= high) direction = 'B';  // nobody sells above the limit: the trade hit the ask
    if (price <= low) direction = 'S';
    t.direction = static_cast<std::uint8_t>(direction);
    const double mean_lots = (shape.is_index ? 4000.0 : 25.0) * shape.activity;
    t.volume = lots(random, i == n - 1 ? mean_lots * 3 : mean_lots);
    if (!shape.is_index) fill_book(random, &t, &book, price, direction, low, high, shape.activity);
    previous = price;
  }
  return ticks;
}
