#include "database/stocks/chart_buckets.h"

#include <algorithm>

#include "database/trading_seconds.h"

int period_length(int period) {
  static const int lengths[] = {60, 300, 900, 1800, 3600, 14400};
  return period >= 0 && period <= 5 ? lengths[period] : 0;
}

int bucket_of(int t, int length) { return std::clamp(t, 0, trading_close_seconds - 1) / length; }

int bucket_start(int bucket, int length) { return bucket * length; }

int bucket_end(int bucket, int length) { return std::min((bucket + 1) * length, trading_close_seconds); }

date_stamp bar_end_stamp(date_stamp day, int end) {
  date_stamp stamp = day.date_only();
  if (end == trading_midday_seconds)
    stamp.set_time(11, 30, 0);
  else
    set_trading_time(&stamp, end);
  return stamp;
}

date_stamp five_minute_end_stamp(date_stamp day, int index) {
  return bar_end_stamp(day, (index + 1) * 300);
}

date_stamp change_time_stamp(int t) { return with_trading_time(date_stamp{}, t); }
