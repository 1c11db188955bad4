// The running quote of a loaded stock (quote_header.h), brought to a replay
// time: one tick at a time while the replay moves by one trade, recomputed
// from the stored five-minute bars plus at most one five-minute interval of
// ticks after a jump, reset to the previous day's figures before the first
// trade.
//
// Every operation here works on one stock; the caller holds stocks_lock, or
// owns a stock not yet listed.
#pragma once

#include <climits>
#include <cstdint>

#include "database/stocks/stock_data.h"
#include "database/tick_record.h"

// The index of the last tick at or before `t` (trading_seconds), or -1 when
// the stock's state is not STOCK_READY, it has no ticks, or `t` is before
// its first tick. Ticks are in time order; among ticks that share a second
// the last one answers.
int locate_tick(const stock_data& stock, int t);

// The index of the first tick at or after `t`; the tick count when none is.
int first_tick_at_or_after(const stock_data& stock, int t);

// What a tick adds to an amount in 1/10000 yuan: its price in cents x volume
// x 100, for an index volume x 10000.
std::int64_t quote_amount_of(const tick_record& tick, bool index);

// Brings the quote to `now` (trading_seconds). -1 when the stock is not
// present or not ready (the quote is left as it was), or when no tick lies
// at or before `now` after the replay went past the current tick (ticks so
// far then 0). 0 when nothing changed: before the first trade (the quote
// then shows the previous day's figures, when there are any), between two
// ticks, or after the last tick. 1 when the quote was advanced by one tick,
// recomputed, or reset to the previous day. The cases:
//   start      `now` is the first tick's time: the first trade alone;
//   increment  `now` is the next tick's time: that tick added;
//   advance    a step forward of less than five minutes past more than
//              that (ticks that share a second): the ticks up to the last one at or before
//              `now` added one by one, with the figures the full case gives
//              where the stored bars agree with the ticks;
//   full       a jump back or of five minutes and more, or a first
//              refresh after trades: the first complete five-minute
//              intervals from the stored bars (ticks where bars are
//              missing), then the ticks up to the last one at or before
//              `now`; inner and outer volume recounted;
//   reset      back before the first trade: the previous day's figures.
inline int refresh_quote(stock_data& stock, int now);

// The refresh without the check for a step that brings no trade.
int refresh_quote_slow_path(stock_data& stock, int now);

// Inline: a replay step that brings no trade (most steps of most stocks)
// reads nothing but the stock's remembered times.
inline int refresh_quote(stock_data& s, int now) {
  if (s.header.present && s.header.state == STOCK_READY && s.current >= 0 && s.times_of == s.current &&
      s.current_time < now && now < s.next_time) {
    s.trade_now = 0;
    if (s.next_time == INT_MAX) s.header.ticks_so_far = s.tick_count();  // past the last trade
    return 0;
  }
  return refresh_quote_slow_path(s, now);
}
