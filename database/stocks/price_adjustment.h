// Price adjustment of chart bars for corporate actions (ex-rights and
// ex-dividend events), so that earlier prices line up with later ones.
// Only actions that took effect by the current replay day move earlier
// prices: a replayed chart never reveals a later action.
#pragma once

#include <vector>

#include "database/chart_bar.h"
#include "database/market_data/market_data_access.h"

struct stock_data;

// Makes the stock's corporate-action list unless it has one: empty for an
// index; otherwise the corporate-action file (kind ex) is brought up to
// date through `access` and its records kept in file order. False (no
// list made; the next call tries again) when the file cannot be brought up
// to date. The caller holds stocks_lock (or owns a stock not yet listed).
bool ensure_actions(stock_data& stock, const market_data_access& access);

// One action applied to a price in cents `v` with operand `x`, each step
// truncated toward zero: 0 add v + trunc(x * 100), 1 subtract
// v + trunc(x * -100), 2 multiply trunc(v * x), 3 divide trunc(v / x).
// A division by zero, an unknown operation or a non-finite result leaves
// `v` as it was; results are kept within 0 .. 65535.99 yuan.
std::int64_t adjust_price_cents(std::int64_t v, int operation, double x);

// Whose setting a chart read follows: the calendar's price-adjustment
// switch (database slots 2 and 3, the front ends' setting), or one the
// caller names, which leaves the switch alone: a read of the database's
// own (the ex-rights sale's previous close) must neither follow nor flip
// the setting a front end has set for its own chart.
enum class bar_adjustment { calendar_switch, adjusted, unadjusted };

// Whether `choice` adjusts prices now (the switch read once for
// calendar_switch).
bool adjusts_prices(bar_adjustment choice);

// The bars with open, close, high and low adjusted by every action dated
// after the bar's date and not after the current replay day, in list
// order. A plain copy when `choice` does not adjust (adjusts_prices), when
// `stock` is null, when its actions cannot be had, or when it has none.
std::vector<chart_bar> adjust_prices(stock_data* stock, const std::vector<chart_bar>& bars,
                                     const market_data_access& access,
                                     bar_adjustment choice = bar_adjustment::calendar_switch);
