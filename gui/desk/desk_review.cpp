// The desk's review of a trading period and the dates of the fund curve.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "database/chart_info.h"
#include "database/database_interface.h"
#include "database/fund_point.h"
#include "gui/desk/database_buffer.h"
#include "database/trading_seconds.h"
#include "gui/desk/desk.h"
#include "gui/desk/fund_dates.h"
#include "gui/desk/trade_fees_file.h"
#include "gui/text_format.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "signin/user_info.h"

namespace {

constexpr const char* shanghai_index = "999999";  // the Shanghai composite of the sample market's lists
constexpr std::int64_t reset_cash = 10'000'000;   // what a new or reset account starts with

std::string percent(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f%%", v * 100);
  return text;
}

std::string plain(double v, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

std::string desk::account_user() {
  signin* s = sign_in();
  user_info info{};
  if (!s || s->get_user_info(&info) != 0) return std::string();
  return std::string(info.user_name, strnlen(info.user_name, sizeof info.user_name));
}

std::uint32_t desk::calendar_day(int index) {
  std::lock_guard<std::mutex> guard(calendar_lock_);
  if (calendar_days_.empty()) {
    database_interface* db = database();
    if (!db) return 0;
    auto values = [db](int key) {
      int count = 0;
      int* v = db->list_calendar_dates(key, &count);
      std::vector<int> out;
      if (v && count > 0) out.assign(v, v + count);
      db->release_calendar_buffer(v);
      return out;
    };
    for (int year : values(0))
      for (int month : values(year << 16))
        for (int day : values(year << 16 | month << 8)) calendar_days_.push_back(std::uint32_t(year << 16 | month << 8 | day));
  }
  return index >= 0 && std::size_t(index) < calendar_days_.size() ? calendar_days_[std::size_t(index)] : 0;
}

std::vector<desk::dated_point> desk::dated_fund_curve() {
  std::vector<dated_point> out;
  const std::string user = account_user();
  const std::vector<fund_point> points = fund_curve();
  const std::vector<fund_date_record> dates = read_fund_dates(user);
  for (std::size_t i = 0; i < points.size(); ++i)
    out.push_back(dated_point{i < dates.size() ? std::uint32_t{dates[i].date_key} : 0u, points[i].total_assets});
  return out;
}

bool desk::review(bool whole, review_view* out, std::string* reason) {
  const std::string user = account_user();
  if (user.empty()) {
    *reason = "请先登录";
    return false;
  }
  const std::vector<fund_point> points = fund_curve();
  const std::vector<fund_date_record> dates = read_fund_dates(user);
  const std::size_t dated = std::min(points.size(), dates.size());
  if (dated == 0) {
    *reason = "还没有收盘的交易日, 没有可回顾的内容";
    return false;
  }
  // The stretch: the last period's points (those dated with the last
  // point's period start), or every dated point.
  // A period's days follow one another; a new period starts where the
  // start index changes or the date goes back (a new period may start on
  // the same random day as the one before).
  std::size_t first = 0, last = dated;  // the points [first, last)
  // The period's trades by their place in the history, when the account
  // has a period mark; otherwise by their replay days.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> trade_places;
  period_mark mark{};
  database_interface* account = database();
  const bool marked = !whole && account && database_has(39) && account->get_period_mark(&mark);
  if (marked && dated > mark.fund_points) {
    // The current period has closed days.
    first = mark.fund_points;
    trade_places = std::make_pair(mark.history_count, 0xFFFFFFFFu);
  } else if (marked && mark.previous_fund_points != no_period_mark && mark.previous_fund_points < mark.fund_points) {
    // The period just begun has none yet: the one that ended.
    first = mark.previous_fund_points;
    last = mark.fund_points;
    trade_places = std::make_pair(mark.previous_history_count, mark.history_count);
  } else if (!whole) {
    // A period begun before the account had marks: its points are those
    // dated with the last one's period start, its trades those of its days.
    if (marked) last = std::min<std::size_t>(dated, mark.fund_points);
    if (last == 0) {
      *reason = "还没有收盘的交易日, 没有可回顾的内容";
      return false;
    }
    first = last - 1;
    while (first > 0 && dates[first - 1].period_start == dates[first].period_start &&
           dates[first - 1].date_key < dates[first].date_key)
      --first;
  }
  review_input in;
  in.start_assets = first > 0 ? points[first - 1].total_assets : reset_cash;
  in.start_date_key = first > 0 ? std::uint32_t{dates[first - 1].date_key} : 0;
  for (std::size_t i = first; i < last; ++i) in.points.push_back(review_point{dates[i].date_key, points[i].total_assets});
  out->first_day = in.points.front().date_key;
  out->last_day = in.points.back().date_key;
  out->start_assets = in.start_assets;
  out->start_day = in.start_date_key;
  out->points = in.points;
  // Over the whole account the periods' days do not follow one another (a
  // new period starts on a random day): its trades are those of any of its
  // days.
  std::uint32_t earliest = out->first_day, latest = out->last_day;
  for (const review_point& p : in.points) {
    earliest = std::min(earliest, p.date_key);
    latest = std::max(latest, p.date_key);
  }
  // Every trade with its transfer fee by its place in the history; then
  // those of the stretch, by place or by day.
  const std::vector<trade_record> trades = history(0, 0xFFFFFFFFu);
  out->trades.clear();
  const std::vector<std::int32_t> fees = read_trade_fees(account_user());
  for (std::size_t i = 0; i < trades.size(); ++i) {
    const trade_record& t = trades[i];
    const std::uint32_t day = t.filled_at.date_key();
    const bool in_stretch = trade_places ? i >= trade_places->first && i < trade_places->second
                                         : day >= earliest && day <= latest;
    if (!in_stretch) continue;
    out->trades.push_back(t);
    in.trades.push_back(review_trade{t.code, t.side, t.volume, std::int64_t{t.amount}, t.commission, t.stamp_tax,
                                     i < fees.size() ? fees[i] : 0,
                                     t.fill_price.in_cents() * std::int64_t(t.volume)});
  }

  // The index's daily closes over the stretch and the days before it.
  database_interface* db = database();
  if (stock_handle* index = db ? db->get_stock_handle(shanghai_index) : nullptr) {
    clock()->ensure_stock_loaded(index);
    // Over the stretch's own days (the replay may stand in another period
    // by now, earlier or later): the daily bars before the trading day
    // after its last closed day are those of the days on file; the bars of
    // the replay day that follow them, if any, do not belong here.
    date_stamp end = with_trading_time(date_stamp::from_date_key(latest), trading_close_seconds);
    date_stamp next{};
    if (trading_calendar* calendar = db->get_calendar();
        calendar && calendar->next_trading_day(date_stamp::from_date_key(latest), &next))
      end = with_trading_time(next.date_only(), trading_open_seconds);
    chart_info info{};
    // An index has no corporate actions: the adjustment switch changes
    // nothing here, so this read needs no chart lock.
    chart_bar* got = db->get_chart_bars(index, 5, end, int(in.points.size()) + 10, &info);
    const database_buffer<chart_bar> bars(db, got, info.count);
    for (const chart_bar& b : bars) {
      const std::uint32_t day = b.stamp.date_key();
      if (day > latest || (!in.index.empty() && day <= in.index.back().date_key)) continue;
      in.index.push_back(review_close{day, double(b.close.in_cents()) / 100.0});
    }
  }
  out->figures = ::review(in);
  return true;
}

std::vector<std::string> desk::review_lines(const review_view& v, bool whole) {
  const review_result& r = v.figures;
  std::vector<std::string> lines;
  lines.push_back(std::string(whole ? "账户回顾 " : "交易周期回顾 ") + date_key_text(v.first_day) + " 至 " +
                  date_key_text(v.last_day) + " (" + std::to_string(r.days) + " 个交易日)");
  std::string line = "  收益率 " + percent(r.total_return);
  line += "  年化 " + (r.annual_return ? percent(*r.annual_return) : std::string("—"));
  line += "  最大回撤 " + plain(r.max_drawdown * 100, "%.2f%%");
  // A peak without a date is the capital the curve starts from.
  if (r.drawdown_trough)
    line += " (" + (r.drawdown_peak ? date_key_text(r.drawdown_peak) : std::string("期初")) + " 至 " +
            date_key_text(r.drawdown_trough) + ")";
  lines.push_back(line);
  lines.push_back("  波动率 " + (r.volatility ? plain(*r.volatility * 100, "%.2f%%") : std::string("—")) + "  夏普比率 " +
                  (r.sharpe ? plain(*r.sharpe, "%.2f") : std::string("—")));
  lines.push_back("  交易 " + std::to_string(r.trades) + " 笔  往返 " + std::to_string(r.round_trips) + " 次  胜率 " +
                  (r.win_rate ? plain(*r.win_rate * 100, "%.1f%%") : std::string("—")) + "  平均盈利 " +
                  cents_text(std::llround(r.average_win)) + "  平均亏损 " + cents_text(std::llround(r.average_loss)) +
                  "  盈亏比 " + (r.profit_loss_ratio ? plain(*r.profit_loss_ratio, "%.2f") : std::string("—")));
  lines.push_back("  佣金 " + cents_text(r.commission) + "  过户费 " + cents_text(r.transfer_fee) + "  印花税 " +
                  cents_text(r.stamp_tax) + "  换手率 " +
                  plain(r.turnover, "%.2f"));
  lines.push_back("  同期上证指数 " + (r.index_return ? percent(*r.index_return) : std::string("—")));
  return lines;
}

bool desk::ended_period_review(review_view* out, std::vector<std::string>* lines) {
  std::lock_guard<std::mutex> guard(ended_review_lock_);
  if (!has_ended_review_) return false;
  *out = ended_review_;
  *lines = ended_review_lines_;
  return true;
}

bool desk::waiting_period_review(review_view* out, std::vector<std::string>* lines) {
  database_interface* db = database();
  schedule_interface* schedule = clock();
  if (!db || !schedule || db->get_run_mode() != RUN_MODE_TRADING) return false;
  account_settings a{};
  if (db->get_settings(&a) != 1 || std::int32_t{a.current_day} != std::int32_t{a.period_start_day}) return false;
  replay_clock_state c{};
  if (!schedule->get_state(&c) || c.playing || c.trading_seconds != 0) return false;
  return ended_period_review(out, lines);
}
