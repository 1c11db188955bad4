#include "database/stocks/past_day_bars.h"

#include <algorithm>

#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_buckets.h"
#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/five_minute_lookup.h"
#include "database/stocks/stock_data.h"

bool bars_of_past_day(const market_data_access& access, stock_data& stock, int day, const char* code, int kind,
                      std::vector<chart_bar>* bars) {
  const date_stamp date = date_of_index(day);
  if (kind >= 1 && kind <= 4) {
    static const int group_sizes[] = {1, 3, 6, 12};
    const int group = group_sizes[kind - 1];
    std::vector<bar_record> five;
    if (!read_five_minute_bars(access, &stock.five_minute_files, date, code, &five)) return false;
    const int count = std::min<int>(static_cast<int>(five.size()), five_minute_bars_per_day);
    for (int first = 0; first < count; first += group) {
      const int last = std::min(first + group, count) - 1;
      chart_bar merged{};
      for (int i = first; i <= last; ++i) {
        const bar_record& b = five[std::size_t(i)];
        if (merged.open.is_zero()) merged.open = b.open;
        if (!b.close.is_zero()) merged.close = b.close;
        fold_price(merged.high, merged.low, b.high);
        fold_price(merged.high, merged.low, b.low);
        merged.volume += b.volume;
        merged.amount += b.amount;
      }
      if (merged.close.is_zero()) continue;
      merged.stamp = five_minute_end_stamp(date, last);
      bars->push_back(merged);
    }
    return true;
  }
  if (kind == 5) {
    bar_record b{};
    if (!read_daily_bar(access, date, code, &b, &stock.daily_files, nullptr, false)) return false;
    chart_bar bar{};
    bar.open = b.open;
    bar.close = b.close;
    bar.high = b.high;
    bar.low = b.low;
    bar.volume = b.volume;
    bar.amount = b.amount;
    bar.stamp = date;
    bars->push_back(bar);
    return true;
  }
  return false;
}
