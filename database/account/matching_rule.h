// The matching rule: whether a pending order fills against its stock's
// replayed trades of the day, scanning only the trades since its cursor.
#pragma once

#include <cstddef>

#include "database/date_stamp.h"
#include "database/order_record.h"
#include "database/tick_record.h"

// The index of the first trade to examine for an order placed at `t`
// (trading_seconds), found from the proportional estimate
// (count / 240) * (t / 60) (the last trade when that is not below `count`)
// by a local walk: back to the last trade at or before `t` (the first trade
// at the latest) when `t` is earlier than the estimated trade, else forward
// to the first trade at or after `t` (`count` when there is none).
// `count` must be at least 1.
int position_tick_cursor(const tick_record* ticks, std::size_t count, int t);

// Runs the rule for `order` over the day's `ticks` (time order) up to `now`
// (trading_seconds): positions an unpositioned cursor (-1) from placed_at,
// then scans while trades remain and their time is at most `now`. A buy
// fills on a trade strictly below its limit, at the best ask when that is
// non-zero and strictly below the limit, else at the limit; a sell fills on
// a trade strictly above its limit, at the best bid when that is non-zero
// and strictly above it, else at the limit. On a fill the order gets
// fill_price and filled_at (`day`'s date at the trade's time) and the
// answer is true; otherwise tick_cursor holds the first trade not yet
// examined. An empty tick list or a side other than buy or sell never fills
// and leaves the order as it was.
bool match_order(order_record* order, const tick_record* ticks, std::size_t count, int now, date_stamp day);
