// The day-end processing of the simulated account in trading mode.
#pragma once

// With an open account (nothing without one): one last matching pass (run_matching_now), every pending order
// cancelled, then:
//   - on the calendar's last day: "交易日结束,随机开始新的交易起点" (caption
//     "提示"), the day becomes the last closed day, every position is
//     liquidated, a new period starts on a random day (its first, current
//     and last closed day), settings written, a fund point of the cash;
//   - within a period (period_start_day + period_days - today - 1 > 0): the
//     day becomes the last closed day (settings written), a fund point of
//     the total assets, and the calendar moves to the next day;
//   - at a period's end: every position liquidated, a new period on a
//     random day (its first and current day; the last closed day stays the
//     day just closed), settings written, a fund point of the cash, then
//     the message above.
// Call holding no lock.
void close_trading_day();
