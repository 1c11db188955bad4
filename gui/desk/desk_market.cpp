// The desk's stocks: opening a stock for the replay day, the watch list
// (kept beside the account) with its quotes, and chart requests.
#include <algorithm>

#include "database/account/file_error_text.h"
#include "database/book_block.h"
#include "database/database_interface.h"
#include "database/quote_header.h"
#include "database/trading_calendar.h"
#include "gui/desk/database_buffer.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"
#include "gui/desk/watch_file.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "support/leading_integer.h"

namespace {

// database slot 32: 3 = no stock data in the handle.
// database slot 34: 0 = the next tick.
constexpr int next_tick = 0;
constexpr int market_index = 3;  // signin's get_market: an index code

const char* const period_names[] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线"};

}  // namespace

bool desk::is_index(const std::string& code) {
  signin* s = sign_in();
  return s && s->get_market(leading_integer(code, leading_blanks::refused, leading_sign::refused)) == market_index;
}

desk::quote_view desk::quote(stock_handle* stock, const std::string& code) {
  quote_view v;
  v.traded = database()->get_quote(stock, &v.book, &v.header);
  v.index = is_index(code);
  if (v.index) v.book = book_block{};  // nothing to show: an index has no orders
  v.band = band_today(stock, code);
  v.synthesized = day_synthesized(code);
  return v;
}

bool desk::day_synthesized(const std::string& code) {
  if (!database_has(44)) return false;
  return database()->is_day_synthesized(replay_moment().date_only(), code.c_str());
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

desk_result desk::watch(const std::string& code) {
  std::string user;
  if (!signed_in(&user)) return desk_result::refused("尚未登录");
  {
    std::lock_guard<std::mutex> guard(watch_lock_);
    std::vector<std::string> codes = read_watch_file(user).codes;
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) return desk_result::done();
    if (codes.size() >= max_watch_codes)
      return desk_result::refused("自选已满 (最多 " + std::to_string(max_watch_codes) + " 只)");
    codes.push_back(code);
    if (const int error = write_watch_file(user, codes); error != 0)
      return desk_result::refused("自选没有保存: " + file_error_text(error));
  }
  announce(desk_event_kind::watch_list);
  return desk_result::done();
}

desk_result desk::unwatch(const std::string& code) {
  std::string user;
  if (!signed_in(&user)) return desk_result::refused("尚未登录");
  {
    std::lock_guard<std::mutex> guard(watch_lock_);
    std::vector<std::string> codes = read_watch_file(user).codes;
    auto it = std::find(codes.begin(), codes.end(), code);
    if (it == codes.end()) return desk_result::refused(code + " 不在自选中");
    codes.erase(it);
    if (const int error = write_watch_file(user, codes); error != 0)
      return desk_result::refused("自选没有保存: " + file_error_text(error));
  }
  announce(desk_event_kind::watch_list);
  return desk_result::done();
}

desk::watch_view desk::watch_list() {
  watch_view v;
  std::string user;
  if (!signed_in(&user)) return v;
  std::lock_guard<std::mutex> guard(watch_lock_);
  watch_file_content c = read_watch_file(user);
  v.codes = std::move(c.codes);
  v.damage = std::move(c.damage);
  return v;
}

std::vector<desk::watch_row> desk::watch_rows(const std::vector<std::string>& codes) {
  std::vector<watch_row> rows;
  const bool replaying = modules_refusal().empty() && run_mode() != RUN_MODE_NONE;
  for (const std::string& code : codes) {
    watch_row r;
    r.code = code;
    if (replaying) {
      std::string six;
      if (stock_handle* stock = open_stock(code, &six, &r.reason)) {
        r.quote = quote(stock, six);
        r.quoted = true;
      }
    }
    rows.push_back(std::move(r));
  }
  return rows;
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

std::vector<std::pair<std::uint32_t, double>> desk::price_factors(stock_handle* stock, int days) {
  std::vector<std::pair<std::uint32_t, double>> out;
  database_interface* db = database();
  trading_calendar* calendar = db->get_calendar();
  if (!calendar) return out;
  std::lock_guard<std::mutex> guard(chart_lock_);
  const int before = calendar->get_price_adjustment();
  const date_stamp moment = replay_moment();
  auto daily = [&](int adjustment) {
    calendar->set_price_adjustment(adjustment);
    chart_info info{};
    chart_bar* got = db->get_chart_bars(stock, PERIOD_DAY, moment, days, &info);
    return database_buffer<chart_bar>(db, got, info.count).copy();
  };
  const std::vector<chart_bar> adjusted = daily(1);
  const std::vector<chart_bar> plain = daily(0);
  calendar->set_price_adjustment(before);
  // Both lists are the same days in date order; a day one lacks is passed by.
  std::size_t j = 0;
  for (const chart_bar& a : adjusted) {
    const std::uint32_t day = a.stamp.date_key();
    while (j < plain.size() && plain[j].stamp.date_key() < day) ++j;
    if (j == plain.size() || plain[j].stamp.date_key() != day) continue;
    const std::int64_t raw = plain[j].close.in_cents(), moved = a.close.in_cents();
    if (raw > 0 && moved != raw) out.emplace_back(day, double(moved) / double(raw));
  }
  return out;
}
