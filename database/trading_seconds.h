// trading_seconds: the time of day on the trading clock, a signed integer.
// 9:30:00 is 0; 11:30:00 and 13:00:00 are both 7200 (the midday break takes
// no time); 15:00:00 is 14400. A trading day has 240 minutes.
#pragma once

#include "database/date_stamp.h"

inline constexpr int trading_open_seconds = 0;        // 9:30:00
inline constexpr int trading_midday_seconds = 7200;   // 11:30:00 = 13:00:00
inline constexpr int trading_close_seconds = 14400;   // 15:00:00

// From a time of day, with c = minute * 60 + second:
//   hour 9: c - 1800    hour 10: c + 1800   hour 11: c + 5400
//   hour 13: c + 7200   hour 14: c + 10800  hour 15: 14400 whatever c
//   any other hour: 0
// So times before 9:30 are negative, 11:30:00-11:59:59 give 7200-8999 (as
// 13:00:00-13:29:59 do) and 12:00:00-12:59:59 give 0.
int trading_seconds_of(unsigned hour, unsigned minute, unsigned second);
int trading_seconds_of(const date_stamp& moment);

// Back to a time of day: sets only the time fields of `moment` (its date is
// kept). 0..7199 give 9:30:00..11:29:59, 7200..14399 give 13:00:00..14:59:59
// (never 11:30), 14400 and above give 15:00:00. Negative values, which only
// times before 9:30 produce, give the time that many seconds before 9:30:00,
// not earlier than 0:00:00.
void set_trading_time(date_stamp* moment, int trading_seconds);
// The same, on a copy.
date_stamp with_trading_time(date_stamp moment, int trading_seconds);
