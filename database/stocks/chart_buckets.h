// Chart periods as buckets on the trading_seconds axis: a bucket of length
// L holds the times from a multiple of L up to the next one, and ends there,
// capped at 14400 (15:00:00). The 15:00:00 closing trade (14400) belongs to
// the day's last bucket, so it joins the last bar instead of opening a bar
// of its own.
#pragma once

#include "database/date_stamp.h"

// Bucket length of periods 0-5 (60, 300, 900, 1800, 3600, 14400); 0 for any
// other code.
int period_length(int period);

// The bucket holding `t` (times before 9:30 count as 0, the close as the
// last second of the day). `length` > 0.
int bucket_of(int t, int length);
// Where a bucket starts and ends.
int bucket_start(int bucket, int length);
int bucket_end(int bucket, int length);

// The stamp of a bar ending at `end` (trading_seconds) on `day`: the day's
// date with the time of day the bar ends. The bucket ending at 7200 is the
// morning's last one and ends at 11:30:00.
date_stamp bar_end_stamp(date_stamp day, int end);

// The end time of a stored five-minute bar (index 0-47): 9:35 ... 11:30,
// 13:05 ... 15:00, as a stamp on `day`.
date_stamp five_minute_end_stamp(date_stamp day, int index);

// A next-change time: a stamp with only the time fields of `t` set
// (7200 gives 13:00:00, when the afternoon trading that ends it starts).
date_stamp change_time_stamp(int t);
