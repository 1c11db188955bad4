// Forced sales of the simulated account: a whole position sold by the
// system, not by an order (a suspended stock, an ex-rights day, the end of a
// trading period). The proceeds are booked like a sell fill (commission and
// stamp tax at the account's rates, cash and available cash floored at 0)
// and the trade goes to the history only.
#pragma once

#include <cstdint>

// Sells every share of `code` at the close of the last daily bar from the
// last closed day back to the period's first day; with no bar in that range
// at the position's average price. The code's pending orders are cancelled
// first, with their reservations given back. The trade's replay moment is
// the replay clock's, or 9:30:00 of the current replay day without one.
// False when there are no positions at all; true otherwise (also when none
// of them is of `code`). Call holding no lock.
bool liquidate_position(std::int32_t code);

// Liquidates every position, in the order of the positions file.
void liquidate_all_positions();

// The day-start processing: the settings' current day becomes the
// calendar's current index (settings written), then every position is
// checked against the replay day: a stock without a daily bar that day is
// suspended ("当天 %s 停牌,系统为您自动卖出", then liquidate_position); a stock
// with a corporate action dated that day is sold at the previous trading
// day's close ("%s 当天是除权出息日,系统自动以昨天的收盘价格卖出股票", its pending
// sells cancelled first). Messages have the caption "提示" and are shown
// with no lock held. Call holding no lock.
void run_day_start();
