#include "database/stocks/bars_from_ticks.h"

#include <string>

#include "database/stocks/chart_buckets.h"
#include "database/stocks/quote_refresh.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/tick_loading.h"
#include "database/trading_seconds.h"

namespace {

// A tick's amount in cents, as the chart builders keep it.
std::int64_t chart_amount_of(const tick_record& tick, bool index) {
  return index ? std::int64_t(tick.volume) * 100 : tick.price.in_cents() * tick.volume;
}

chart_bar flat_bar(price3 price, date_stamp stamp) {
  chart_bar bar{};
  bar.open = bar.close = bar.high = bar.low = price;
  bar.stamp = stamp;
  return bar;
}

// The next-change time of the bucket holding `t`, scanning the ticks from
// `from` on (see bars_from_ticks).
int next_change_time(const std::vector<tick_record>& ticks, std::size_t from, int t, int length) {
  const int bucket = bucket_of(t, length);
  const int start = bucket_start(bucket, length);
  const int end = bucket_end(bucket, length);
  for (std::size_t i = from; i < ticks.size(); ++i) {
    const int time = ticks[i].time;
    if (time <= t) {
      if (time >= start) return end;
      continue;
    }
    return time < end ? time : end;
  }
  return end;
}

}  // namespace

bool bars_from_ticks(const market_data_access& access, const char* code, date_stamp moment, const stock_data* stock,
                     int period, std::vector<chart_bar>* bars, date_stamp* next_change) {
  const int length = period_length(period);
  if (length == 0) return false;
  const int t = trading_seconds_of(moment);

  std::vector<tick_record> read;
  const std::vector<tick_record>* ticks = nullptr;
  bool index = false;
  if (stock) {
    ticks = &stock->ticks;
    index = stock->is_index();
  } else {
    if (!load_ticks(access, moment, code, &read, nullptr)) return false;
    ticks = &read;
    index = market_of_code(code, access.market) == "zs";
  }

  if (next_change) *next_change = change_time_stamp(next_change_time(*ticks, 0, t, length));

  const date_stamp day = moment.date_only();
  const int last_bucket = bucket_of(t, length);
  int previous_bucket = -1;
  price3 last_price{};
  bool have_price = false;
  std::size_t i = 0;
  const std::size_t n = ticks->size();
  while (i < n && int((*ticks)[i].time) <= t) {
    const int bucket = bucket_of((*ticks)[i].time, length);
    if (have_price)
      for (int empty = previous_bucket + 1; empty < bucket; ++empty)
        bars->push_back(flat_bar(last_price, bar_end_stamp(day, bucket_end(empty, length))));
    chart_bar bar = flat_bar((*ticks)[i].price, date_stamp{});
    for (; i < n && int((*ticks)[i].time) <= t && bucket_of((*ticks)[i].time, length) == bucket; ++i) {
      const tick_record& tick = (*ticks)[i];
      bar.close = tick.price;
      fold_price(bar.high, bar.low, tick.price);
      bar.volume += tick.volume;
      bar.amount += chart_amount_of(tick, index);
    }
    bar.stamp = bar_end_stamp(day, bucket_end(bucket, length));
    bars->push_back(bar);
    previous_bucket = bucket;
    last_price = bar.close;
    have_price = true;
  }
  if (have_price)
    for (int empty = previous_bucket + 1; empty <= last_bucket; ++empty)
      bars->push_back(flat_bar(last_price, bar_end_stamp(day, bucket_end(empty, length))));
  return true;
}

bool bars_so_far_today(const stock_data& stock, date_stamp moment, int period, std::vector<chart_bar>* bars,
                       date_stamp* next_change) {
  const int length = period_length(period);
  if (length == 0) return false;
  const int t = trading_seconds_of(moment);
  const int bucket = bucket_of(t, length);

  if (next_change) {
    const int from = locate_tick(stock, bucket_start(bucket, length));
    *next_change = change_time_stamp(next_change_time(stock.ticks, from < 0 ? 0 : std::size_t(from), t, length));
  }

  // A bar's open, high and low come from its trades only: a minute without
  // a trade (flat at the last price, volume 0) gives the bar its close, and
  // a bar without any trade stays flat at the last price with volume 0 — as
  // the day's stored bars read on a later day.
  chart_bar open_bar{};
  auto fold_bar = [&open_bar](const chart_bar& minute) {
    if (minute.volume > 0) {
      if (open_bar.open.is_zero()) open_bar.open = minute.open;
      fold_price(open_bar.high, open_bar.low, minute.high);
      fold_price(open_bar.high, open_bar.low, minute.low);
    }
    open_bar.close = minute.close;
    open_bar.volume += minute.volume;
    open_bar.amount += minute.amount;
  };
  auto without_trade_flat = [](chart_bar& bar) {
    if (bar.open.is_zero()) bar.open = bar.high = bar.low = bar.close;
  };
  std::size_t used = 0;
  for (; used < stock.minute_bars.size(); ++used) {
    const chart_bar& minute = stock.minute_bars[used];
    const int end = trading_seconds_of(minute.stamp);
    if (end > t) break;
    fold_bar(minute);
    if (end % length == 0) {
      open_bar.stamp = minute.stamp;
      without_trade_flat(open_bar);
      bars->push_back(open_bar);
      open_bar = chart_bar{};
    }
  }
  if (used == stock.minute_bars.size()) return true;

  const bool index = stock.is_index();
  for (int i = first_tick_at_or_after(stock, t - t % 60); i < stock.tick_count() && int(stock.ticks[std::size_t(i)].time) <= t;
       ++i) {
    const tick_record& tick = stock.ticks[std::size_t(i)];
    open_bar.close = tick.price;
    if (open_bar.open.is_zero()) open_bar.open = tick.price;
    fold_price(open_bar.high, open_bar.low, tick.price);
    open_bar.volume += tick.volume;
    open_bar.amount += chart_amount_of(tick, index);
  }
  if (!open_bar.close.is_zero()) {
    open_bar.stamp = bar_end_stamp(moment, bucket_end(bucket, length));
    without_trade_flat(open_bar);
    bars->push_back(open_bar);
  }
  return true;
}
