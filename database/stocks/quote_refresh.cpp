#include "database/stocks/quote_refresh.h"

#include <algorithm>
#include <climits>

#include "database/five_minute_record.h"
#include "database/stocks/stock_data.h"
#include "database/trading_seconds.h"

namespace {

constexpr int five_minutes = 300;

int minute_start(int t) { return t - t % 60; }

// The 32-bit sums of the quote header saturate rather than overflow: a
// busy day may trade more shares in one direction than they hold.
std::int32_t saturated_sum(std::int32_t sum, std::int32_t add) {
  const std::int64_t wide = std::int64_t{sum} + add;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(wide, INT32_MIN, INT32_MAX));
}

void count_direction(quote_header& h, const tick_record& tick) {
  switch (tick.direction) {
    case 'B':
    case 'b':
      h.outer_volume = saturated_sum(h.outer_volume, tick.volume);
      break;
    case 'S':
    case 's':
      h.inner_volume = saturated_sum(h.inner_volume, tick.volume);
      break;
    default:
      break;
  }
}

float ratio(double numerator, double denominator) {
  return denominator != 0 ? static_cast<float>(numerator / denominator) : 0.0f;
}

// Amplitude, change, change ratio, turnover (not for an index), volume
// ratio (when the average is known) and, with `speed`, the five-minute
// speed. Divisions by a zero previous close, float share count or
// comparison price give 0.
void derive(stock_data& s, bool speed) {
  quote_header& h = s.header;
  const double previous_close = double(h.previous_close.in_cents());
  h.amplitude = ratio(double(h.high.in_cents() - h.low.in_cents()), previous_close);
  h.change = static_cast<std::int32_t>(h.last.in_cents() - h.previous_close.in_cents());
  h.change_ratio = ratio(h.change, previous_close);
  if (!s.is_index()) h.turnover = h.float_shares != 0 ? static_cast<float>(double(h.volume) / h.float_shares * 0.01) : 0.0f;
  if (s.average_volume_per_minute != 0 && s.current >= 0) {
    const int minute = s.ticks[std::size_t(s.current)].time / 60;
    h.volume_ratio = static_cast<float>(double(h.volume) / (minute + 1) / s.average_volume_per_minute);
  }
  if (speed && s.five_minute_back >= 0) {
    const double back = double(s.ticks[std::size_t(s.five_minute_back)].price.in_cents());
    h.speed = ratio(double(h.last.in_cents()) - back, back);
  }
}

// The previous day's figures in place of a quote (case reset).
void reset_to_previous_day(stock_data& s) {
  quote_header& h = s.header;
  h.last = h.high = h.low = h.open = price3{};
  s.trade_now = 0;
  h.outer_volume = h.inner_volume = 0;
  h.volume = h.amount = 0;
  h.time = 0;
  h.tick_volume = 0;
  h.turnover = 0;
  s.current = s.five_minute_back = -1;
  h.amplitude = h.speed = h.change_ratio = h.volume_ratio = 0;
  h.change = 0;
  h.ticks_so_far = 0;
  const previous_day_summary& p = s.previous;
  if (p.open.is_zero() || p.close.is_zero()) return;
  h.open = p.open;
  h.high = p.high;
  h.low = p.low;
  h.volume = p.volume;
  h.amount = p.amount;
  h.change = p.change;
  h.change_ratio = p.change_ratio;
  h.last = p.close;
  h.amplitude = ratio(double(p.high.in_cents() - p.low.in_cents()), double(p.open.in_cents()));
}

void start_case(stock_data& s, int target) {
  quote_header& h = s.header;
  const tick_record& t = s.ticks[std::size_t(target)];
  const bool index = s.is_index();
  s.current = target;
  h.volume = t.volume;
  h.amount = quote_amount_of(t, index);
  h.amplitude = 0;
  h.time = t.time;
  h.open = h.high = h.low = h.last = t.price;
  h.speed = 0;
  h.tick_volume = t.volume;
  s.five_minute_back = target;
  derive(s, false);
  h.outer_volume = h.inner_volume = 0;
  if (s.trade_now) count_direction(h, t);
}

void increment_case(stock_data& s, int target, int now) {
  quote_header& h = s.header;
  const tick_record& t = s.ticks[std::size_t(target)];
  if (s.trade_now) count_direction(h, t);
  h.amount += quote_amount_of(t, s.is_index());
  h.volume += t.volume;
  h.last = t.price;
  s.current = target;
  h.time = now;
  h.tick_volume = t.volume;
  if (s.five_minute_back < 0) {
    s.five_minute_back = target;
  } else {
    while (s.five_minute_back < target &&
           minute_start(t.time) - minute_start(s.ticks[std::size_t(s.five_minute_back)].time) > five_minutes)
      ++s.five_minute_back;
    __builtin_prefetch(s.ticks.data() + s.five_minute_back + 1);  // where it moves next (at most one past the end)
  }
  fold_price(h.high, h.low, h.last);
  derive(s, true);
}

void full_case(stock_data& s, int target) {
  quote_header& h = s.header;
  const tick_record& last_tick = s.ticks[std::size_t(target)];
  const bool index = s.is_index();
  h.volume = h.amount = 0;
  s.current = s.five_minute_back = -1;
  h.speed = 0;
  h.change = 0;
  h.change_ratio = 0;
  h.last = h.high = h.low = price3{};
  h.open = price3{};

  // Complete five-minute intervals before the target come from the stored
  // bars; where the file has fewer bars the ticks stand in.
  const int complete = std::clamp(int(last_tick.time) / five_minutes, 0, five_minute_bars_per_day);
  const int from_bars = std::min(complete, static_cast<int>(s.five_minute_bars.size()));
  for (int i = 0; i < from_bars; ++i) {
    const bar_record& bar = s.five_minute_bars[std::size_t(i)];
    h.volume += bar.volume;
    h.amount += bar.amount * 100;
    fold_price(h.high, h.low, bar.high);
    fold_price(h.high, h.low, bar.low);
    if (h.open.is_zero() && !bar.open.is_zero()) h.open = bar.open;
  }
  if (from_bars > 0) h.last = s.five_minute_bars[std::size_t(from_bars - 1)].close;
  if (h.open.is_zero()) h.open = s.ticks.front().price;

  const int walk_from = from_bars == five_minute_bars_per_day ? target + 1
                        : from_bars == 0                      ? 0
                                                              : first_tick_at_or_after(s, from_bars * five_minutes);
  for (int i = walk_from; i <= target; ++i) {
    const tick_record& t = s.ticks[std::size_t(i)];
    h.volume += t.volume;
    h.amount += quote_amount_of(t, index);
    fold_price(h.high, h.low, t.price);
  }

  h.last = last_tick.price;
  h.tick_volume = last_tick.volume;
  s.current = target;
  const int back = first_tick_at_or_after(s, int(last_tick.time) - five_minutes + 1) - 1;
  s.five_minute_back = std::max(back, 0);
  h.time = last_tick.time;
  derive(s, true);
  h.outer_volume = h.inner_volume = 0;
  for (int i = 0; i <= target; ++i) count_direction(h, s.ticks[std::size_t(i)]);
}

// Forward from the current tick to `target` (later), with what the full
// recomputation would give: the ticks in between added to the running
// totals one by one (volume, amount, high and low, inner and outer volume),
// the time of the target tick, and the five-minute comparison tick found as
// the recomputation finds it. So a replay moves in time linear in its ticks
// however many of them share a second. (The running totals equal the
// recomputation's sums where the stored five-minute bars agree with the
// ticks, as they do in every data set the producer makes.)
void advance_case(stock_data& s, int target) {
  quote_header& h = s.header;
  const bool index = s.is_index();
  for (int i = s.current + 1; i <= target; ++i) {
    const tick_record& t = s.ticks[std::size_t(i)];
    h.volume += t.volume;
    h.amount += quote_amount_of(t, index);
    fold_price(h.high, h.low, t.price);
    count_direction(h, t);
  }
  const tick_record& last_tick = s.ticks[std::size_t(target)];
  h.last = last_tick.price;
  h.tick_volume = last_tick.volume;
  s.current = target;
  h.time = last_tick.time;
  const int back = first_tick_at_or_after(s, int(last_tick.time) - five_minutes + 1) - 1;
  s.five_minute_back = std::max(back, 0);
  h.speed = 0;
  derive(s, true);
}

}  // namespace

int locate_tick(const stock_data& stock, int t) {
  if (stock.header.state != STOCK_READY || stock.ticks.empty()) return -1;
  auto after = std::upper_bound(stock.ticks.begin(), stock.ticks.end(), t,
                                [](int value, const tick_record& tick) { return value < int(tick.time); });
  return static_cast<int>(after - stock.ticks.begin()) - 1;
}

int first_tick_at_or_after(const stock_data& stock, int t) {
  auto at = std::lower_bound(stock.ticks.begin(), stock.ticks.end(), t,
                             [](const tick_record& tick, int value) { return int(tick.time) < value; });
  return static_cast<int>(at - stock.ticks.begin());
}

std::int64_t quote_amount_of(const tick_record& tick, bool index) {
  return index ? std::int64_t(tick.volume) * 10000 : tick.price.in_cents() * tick.volume * 100;
}

namespace {

// The cases of the refresh (see refresh_quote).
int refresh_position(stock_data& s, int now) {
  quote_header& h = s.header;
  if (s.ticks.empty()) {
    // A ready day without trades: the previous day's figures stand.
    s.trade_now = 0;
    if (s.current < 0 && !s.previous.open.is_zero() && !s.previous.close.is_zero()) reset_to_previous_day(s);
    return 0;
  }
  enum { START, INCREMENT, ADVANCE, FULL, RESET } kind;
  int target = -1;
  const int current_time = s.current >= 0 ? int(s.ticks[std::size_t(s.current)].time) : 0;
  if (s.current >= 0 && current_time < now) {
    // The common case of a replay moving forward: checked first, touching
    // only the current and the next tick.
    const int next = s.current + 1;
    if (next >= s.tick_count()) {
      s.trade_now = 0;
      h.ticks_so_far = s.tick_count();
      return 0;
    }
    const int next_time = s.ticks[std::size_t(next)].time;
    if (now < next_time) {
      s.trade_now = 0;
      return 0;
    }
    if (next_time == now) {
      // Every trade of this second, not only the first of them.
      int last = next;
      while (last + 1 < s.tick_count() && int(s.ticks[std::size_t(last + 1)].time) == now) ++last;
      kind = last == next ? INCREMENT : ADVANCE;
      target = last;
    } else {
      target = locate_tick(s, now);
      if (target < 0) {
        s.trade_now = 0;
        h.ticks_so_far = 0;
        return -1;
      }
      // A step of less than five minutes adds its ticks; a longer jump
      // reads the stored bars (as many as there are complete intervals).
      kind = target > s.current && now - current_time < five_minutes ? ADVANCE : FULL;
    }
  } else if (s.current < 0) {
    const int first_time = s.ticks.front().time;
    if (now == first_time) {
      kind = START;
      target = 0;
    } else if (now < first_time) {
      s.trade_now = 0;
      if (s.previous.open.is_zero() || s.previous.close.is_zero()) return 0;
      reset_to_previous_day(s);
      return 0;
    } else {
      target = locate_tick(s, now);
      kind = target >= 0 ? FULL : RESET;
    }
  } else if (now == int(s.ticks.front().time)) {
    // The replay stayed on the same second or went back.
    kind = START;
    target = 0;
  } else if (now < int(s.ticks.front().time)) {
    kind = RESET;
  } else {
    target = locate_tick(s, now);
    if (target < 0) {
      h.ticks_so_far = 0;
      return -1;
    }
    // More trades of the current tick's second: added, not recounted.
    kind = target > s.current ? ADVANCE : FULL;
  }

  // The trade-now flag says whether the tick the quote shows happened at
  // this very refresh time.
  s.trade_now = target >= 0 && int(s.ticks[std::size_t(target)].time) == now ? 1 : 0;
  h.average_volume_per_minute = s.average_volume_per_minute;
  switch (kind) {
    case START:
      start_case(s, target);
      break;
    case INCREMENT:
      increment_case(s, target, now);
      break;
    case ADVANCE:
      advance_case(s, target);
      break;
    case FULL:
      full_case(s, target);
      break;
    case RESET:
      reset_to_previous_day(s);
      return 1;
  }
  h.ticks_so_far = s.current + 1;
  // A replay reads the ticks after the current one as they come, and many
  // stocks' tick lists together are far larger than the caches: ask for the
  // next two now, so they arrive while the other stocks are refreshed.
  if (s.current + 2 < s.tick_count()) {
    __builtin_prefetch(&s.ticks[std::size_t(s.current + 1)]);
    __builtin_prefetch(&s.ticks[std::size_t(s.current + 2)]);
  }
  return 1;
}

// Keeps the times of the current and the next tick with the stock.
void remember_times(stock_data& s) {
  if (s.current < 0) {
    s.times_of = -1;
    return;
  }
  s.times_of = s.current;
  s.current_time = s.ticks[std::size_t(s.current)].time;
  s.next_time = s.current + 1 < s.tick_count() ? int(s.ticks[std::size_t(s.current + 1)].time) : INT_MAX;
}

}  // namespace

int refresh_quote_slow_path(stock_data& s, int now) {
  if (!s.header.present || s.header.state != STOCK_READY) return -1;
  const int result = refresh_position(s, now);
  remember_times(s);
  return result;
}
