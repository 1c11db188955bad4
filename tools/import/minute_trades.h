// The trades of a day that has only minute bars, made from its bars so
// that the bars built again from these trades are the bars imported.
//
// For each bar, in time order, a short path of trades: the open, the nearer
// of high and low (the high on a tie), the other, the close, at the start,
// a quarter, half and three quarters into the bar (every trade inside the
// bar's bucket of the trading_seconds axis). The bar's volume is spread
// over the path: one share on each point where the volume allows, the
// rest between the high and the low in the proportion that brings the
// amount nearest the bar's, then one share moved where that comes nearer
// still. Open, high, low, close and volume of the bar built from the
// trades are the bar's exactly; its amount is the nearest whole shares at
// those prices allow (exact only when the bar's amount allows it). A point
// whose volume is beyond a tick record's volume is split into several
// trades at the same second.
//
// Each trade carries a five-level book one tick wide around its price
// (asks from price + 0.01, bids from price - 0.01 down to 0.01), each level
// a tenth of the bar's volume in round lots, at least 100 shares; the
// direction is B when the price is at or above the trade before, else S.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/bar_record.h"
#include "database/tick_record.h"

struct minute_bar_input {
  int start = 0;    // trading_seconds at which the bar's bucket starts
  int length = 60;  // seconds (60 or 300)
  bar_record bar{};
};

// Appends the trades of `bars` (in time order) to `ticks`. `odd_amounts`
// receives the start of each bar whose amount lies outside low x volume ..
// high x volume (those still get the nearest amount they can).
void synthesize_trades(const std::vector<minute_bar_input>& bars, std::vector<tick_record>* ticks,
                       std::vector<int>* odd_amounts);
