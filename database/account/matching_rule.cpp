#include "database/account/matching_rule.h"

#include <cstdint>

#include "database/trading_seconds.h"

int position_tick_cursor(const tick_record* ticks, std::size_t count, int t) {
  const std::int64_t n = static_cast<std::int64_t>(count);
  std::int64_t i = static_cast<std::int64_t>(count / 240) * (t / 60);
  if (i < 0 || i >= n) i = n - 1;  // before 9:30 the estimate is below zero: walk back from the end
  if (t < int(ticks[i].time)) {
    while (i > 0 && int(ticks[i].time) > t) --i;
  } else {
    while (i < n && int(ticks[i].time) < t) ++i;
  }
  return static_cast<int>(i);
}

bool match_order(order_record* order, const tick_record* ticks, std::size_t count, int now, date_stamp day) {
  if (count == 0 || !ticks) return false;
  const bool buy = order->side == ORDER_SIDE_BUY;
  if (!buy && order->side != ORDER_SIDE_SELL) return false;
  if (order->tick_cursor < 0) order->tick_cursor = position_tick_cursor(ticks, count, trading_seconds_of(order->placed_at));

  const price3 limit = order->limit;
  std::size_t i = static_cast<std::size_t>(order->tick_cursor);
  for (; i < count && int(ticks[i].time) <= now; ++i) {
    const tick_record& tick = ticks[i];
    if (buy ? !(tick.price < limit) : !(tick.price > limit)) continue;
    const price3 best = buy ? tick.asks[0].price : tick.bids[0].price;
    const bool better = !best.is_zero() && (buy ? best < limit : best > limit);
    order->fill_price = better ? best : limit;
    order->filled_at = with_trading_time(day.date_only(), int(tick.time));
    return true;
  }
  order->tick_cursor = static_cast<int>(i);
  return false;
}
