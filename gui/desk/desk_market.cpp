// The desk's stocks: opening a stock for the replay day, the watch list and
// chart requests.
#include <algorithm>

#include "database/book_block.h"
#include "database/database_interface.h"
#include "database/quote_header.h"
#include "database/trading_calendar.h"
#include "gui/desk/database_buffer.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"

namespace {

// database slot 32: 3 = no stock data in the handle.
// database slot 34: 0 = the next tick.
constexpr int next_tick = 0;

const char* const period_names[] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线"};

}  // namespace

desk::quote_view desk::quote(stock_handle* stock, const std::string& code) {
  quote_view v;
  v.traded = database()->get_quote(stock, &v.book, &v.header);
  v.band = band_today(stock, code);
  return v;
}

std::vector<tick_record> desk::ticks(stock_handle* stock, int count, int* total) {
  database_interface* db = database();
  int got = 0;
  tick_record* records = db->get_ticks_until(stock, replay_moment(), &got);
  const database_buffer<tick_record> all(db, records, got);
  if (total) *total = int(all.size());
  const std::size_t wanted = count > 0 ? std::size_t(count) : all.size();
  return all.copy(all.size() > wanted ? all.size() - wanted : 0);
}

void desk::watch(const std::string& code) {
  std::lock_guard<std::mutex> guard(names_lock_);
  if (std::find(watch_list_.begin(), watch_list_.end(), code) == watch_list_.end()) watch_list_.push_back(code);
}

bool desk::unwatch(const std::string& code) {
  std::lock_guard<std::mutex> guard(names_lock_);
  auto it = std::find(watch_list_.begin(), watch_list_.end(), code);
  if (it == watch_list_.end()) return false;
  watch_list_.erase(it);
  return true;
}

std::vector<std::string> desk::watch_list() {
  std::lock_guard<std::mutex> guard(names_lock_);
  return watch_list_;
}

namespace {

// Indicators and averages start this many bars before the first bar shown
// (or at the stock's first bar), whatever the window: their values then do
// not depend on how many bars are shown.
constexpr int warm_up_bars = 250;

int warm_up_days(int period) {
  static const int bars_per_day[] = {240, 48, 16, 8, 4, 1};
  if (period == PERIOD_WEEK) return warm_up_bars * 5;
  const int per_day = bars_per_day[period];
  return (warm_up_bars + per_day - 1) / per_day;
}

// Index of the first bar dated on or after the first of the last `days`
// + 1 dates the bars hold.
std::size_t first_of_last_dates(const std::vector<chart_bar>& bars, int days) {
  std::size_t i = bars.size();
  int dates = 0;
  std::uint32_t current = 0;
  while (i > 0) {
    const std::uint32_t d = bars[i - 1].stamp.date_key();
    if (d != current) {
      if (dates == days + 1) break;
      ++dates;
      current = d;
    }
    --i;
  }
  return i;
}

}  // namespace

bool desk::chart(stock_handle* stock, const std::string& code, int period, int days, bool adjusted,
                 chart_series* out, std::string* reason) {
  database_interface* db = database();
  std::lock_guard<std::mutex> guard(chart_lock_);
  if (trading_calendar* calendar = db->get_calendar()) calendar->set_price_adjustment(adjusted ? 1 : 0);
  out->moment = replay_moment();
  auto fetch = [&](int p, int d, std::vector<chart_bar>* bars, chart_info* info) {
    *info = chart_info{};
    chart_bar* got = db->get_chart_bars(stock, p, out->moment, d, info);
    *bars = database_buffer<chart_bar>(db, got, info->count).copy();
  };
  fetch(period, days + warm_up_days(period), &out->bars, &out->info);
  if (out->bars.empty()) {
    *reason = stock_label(code) + " 没有" + period_names[period] + "数据";
    return false;
  }
  if (period == PERIOD_WEEK) {
    // The weeks that hold the window's days.
    std::vector<chart_bar> daily;
    chart_info info{};
    fetch(PERIOD_DAY, days, &daily, &info);
    const std::uint32_t start = daily.empty() ? 0 : daily.front().stamp.date_key();
    out->shown_from = 0;
    while (out->shown_from < out->bars.size() && out->bars[out->shown_from].stamp.date_key() < start) ++out->shown_from;
  } else {
    out->shown_from = first_of_last_dates(out->bars, days);
  }
  if (out->shown_from >= out->bars.size()) out->shown_from = out->bars.size() - 1;
  out->info.count = std::int32_t(out->bars.size() - out->shown_from);
  return true;
}
