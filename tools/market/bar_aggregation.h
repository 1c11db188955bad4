// Bars made from a day's ticks, the way the data servers make the daily and
// five-minute files: open = first trade, close = last, high and low the
// extremes, volume the sum, amount the sum of price in cents * volume (for
// an index, volume * 100 per trade, as the clients build index bars).
//
// Five-minute bar i holds the trades with trading_seconds in
// [300 i, 300 (i + 1)); the closing trade at 14400 (15:00:00) joins bar 47.
// A bar without trades is flat at the last price before it, with volume and
// amount 0; bars before the first trade of the day stay zero.
#pragma once

#include <array>
#include <vector>

#include "database/bar_record.h"
#include "database/five_minute_record.h"
#include "database/tick_record.h"

// The day's bar (all zero for no ticks). Ticks in time order.
bar_record daily_bar_of(const std::vector<tick_record>& ticks, bool is_index);

// The day's 48 five-minute bars. Ticks in time order.
std::array<bar_record, five_minute_bars_per_day> five_minute_bars_of(const std::vector<tick_record>& ticks,
                                                                     bool is_index);

// The five-minute bar index of a trade time.
int five_minute_index(int trading_seconds);
