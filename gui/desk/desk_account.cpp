// The desk's account: the order ticket, cancel, orders, positions, trades,
// assets, the fund curve, the settings and the reset.
#include <algorithm>

#include "database/account/account_ranges.h"
#include "database/database_interface.h"
#include "database/fund_point.h"
#include "gui/desk/database_buffer.h"
#include "gui/desk/desk.h"
#include "gui/desk/fund_dates.h"
#include "gui/desk/desk_text.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "support/leading_integer.h"
#include "support/trade_costs.h"

namespace {

constexpr int market_index = 3;  // signin's get_market: an index code

}  // namespace

std::string desk::order_text(const order_record& o) {
  return trade_side_text(o.side) + " " + stock_label(code_text(o.code)) + " " + std::to_string(o.volume) + " 股 @ " +
         price_text(o.limit);
}

desk_result desk::place_order(const std::string& code, int side, price3 limit, int volume, order_record* placed) {
  std::string why = account_refusal(account_need::open);
  if (!why.empty()) return desk_result::refused(why);
  database_interface* db = database();
  if (db->get_run_mode() != RUN_MODE_TRADING) return desk_result::refused("请先进入交易模式 (trade)");
  const date_stamp moment = replay_moment();
  // Found out and loaded on the desk's loading workers, never here.
  const stock_day found = stock_on_day(code);
  if (!found.done) return desk_result::refused(downloading_text + stock_label(code) + " 的数据 …, 稍后再委托");
  if (found.unavailable)
    return desk_result::refused(stock_label(code) + " 在 " + date_text(moment) +
                                (found.files_refused ? " 没有数据 (数据文件取不到), 不能委托"
                                                     : " 没有数据 (尚未上市或停牌), 不能委托"));
  order_record o{};
  o.code = leading_integer(code, leading_blanks::refused, leading_sign::refused);
  o.side = side;
  o.limit = limit;
  o.volume = volume;
  if (sign_in() && sign_in()->get_market(o.code) == market_index)
    return desk_result::refused(stock_label(code) + " 是指数, 不能买卖");
  why = order_refusal(code, side, limit, volume);
  if (!why.empty()) return desk_result::refused("委托未成功: " + order_text(o) + ": " + why);
  {
    // The order is known before it can fill, so that its fill is told as
    // one (not as a sale the account made alone).
    std::lock_guard<std::mutex> guard(poll_lock_);
    announce_trades();  // the trades so far are counted, so that this order's fill is told as new
    if (!db->submit_order(&o, ORDER_ACTION_PLACE))
      return desk_result::refused("委托未成功: " + order_text(o));
    known_orders_.push_back(o);
  }
  note_placed(o);
  *placed = o;
  announce(desk_event_kind::account);
  return desk_result::done();
}

std::vector<order_record> desk::pending_orders() {
  database_interface* db = database();
  if (!db) return {};
  int count = 0;
  order_record* orders = db->get_pending_orders(&count);
  return database_buffer<order_record>(db, orders, count).copy();
}

std::vector<desk::position_view> desk::positions() {
  database_interface* db = database();
  int count = 0;
  position_record* records = db->get_positions(&count);
  std::vector<position_view> out;
  const database_buffer<position_record> held(db, records, count);
  if (held.empty()) return out;
  const std::vector<trade_record> trades = current_period_trades();
  account_settings s{};
  const bool rated = db->get_settings(&s) == 1;
  const trade_rates rates = rates_now(s);
  for (const position_record& p : held) {
    position_view v{p, db->get_price_now(p.code)};
    for (const trade_record& t : trades) {
      if (t.code != p.code) continue;
      const std::int64_t amount = std::int64_t(t.amount);
      // A sale's amount is the size of its cash change, which is below 0
      // when a minimum commission exceeds what it brings: then the amount
      // is more than the price x volume less its commission and stamp tax
      // (a sale that brings money in is at most that, its transfer fee off).
      const std::int64_t net_before_fee =
          t.fill_price.in_cents() * std::int64_t(t.volume) - t.commission - t.stamp_tax;
      const std::int64_t brought = amount <= net_before_fee ? amount : -amount;
      v.cost_with_fees += t.side == ORDER_SIDE_BUY ? amount : t.side == ORDER_SIDE_SELL ? -brought : 0;
    }
    v.break_even = rated ? break_even_price(v.cost_with_fees, p.total_volume, rates) : -1;
    out.push_back(v);
  }
  return out;
}

std::vector<trade_record> desk::current_period_trades() {
  database_interface* db = database();
  period_mark mark{};
  if (db && database_has(39) && db->get_period_mark(&mark)) return period_trades(mark.history_count, 0xFFFFFFFFu);
  // An account older than the mark: the trades from the period's first day.
  account_settings s{};
  if (!db || db->get_settings(&s) != 1) return {};
  return history(calendar_day(s.period_start_day), 0xFFFFFFFFu);
}

std::vector<trade_record> desk::history(std::uint32_t from, std::uint32_t to) {
  // The database files trades under the computer's date of recording; the
  // person asks by the replay day they were made on.
  database_interface* db = database();
  int count = 0;
  trade_record* records = db->get_trade_history(0, 0xFFFFFFFFu, &count);
  const database_buffer<trade_record> trades(db, records, count);
  std::vector<trade_record> out;
  for (const trade_record& t : trades) {
    const std::uint32_t day = t.filled_at.date_key();
    if (day >= from && day <= to) out.push_back(t);
  }
  return out;
}

std::vector<trade_record> desk::period_trades(std::uint32_t from, std::uint32_t to) {
  database_interface* db = database();
  int count = 0;
  trade_record* records = db->get_trade_history(0, 0xFFFFFFFFu, &count);
  const database_buffer<trade_record> all(db, records, count);
  const std::size_t end = std::min<std::size_t>(all.size(), to);
  if (from >= end) return {};
  return std::vector<trade_record>(all.begin() + from, all.begin() + end);
}

std::vector<trade_record> desk::todays_trades() {
  const std::uint32_t today = replay_moment().date_key();
  period_mark mark{};
  database_interface* db = database();
  if (!db || !database_has(39) || !db->get_period_mark(&mark)) return history(today, today);  // an account older than the mark
  // Only the current period's: an earlier period may have visited the same
  // replay day.
  std::vector<trade_record> out;
  for (const trade_record& t : period_trades(mark.history_count, 0xFFFFFFFFu))
    if (t.filled_at.date_key() == today) out.push_back(t);
  return out;
}

bool desk::settings(account_settings* out) {
  database_interface* db = database();
  return db && db->get_settings(out) == 1;
}

std::int64_t desk::total_assets() {
  database_interface* db = database();
  return db ? db->get_total_assets() : 0;
}

std::vector<fund_point> desk::fund_curve() {
  database_interface* db = database();
  const int count = db->get_fund_curve(nullptr);
  if (count <= 0) return {};
  // One spare place: the curve may grow between the two calls.
  std::vector<fund_point> points(static_cast<std::size_t>(count) + 1);
  const int got = db->get_fund_curve(points.data());
  points.resize(std::size_t(std::clamp(got, 0, count)));
  return points;
}

desk_result desk::set_setting(const std::string& key, int value, std::string* notice) {
  notice->clear();
  std::string why = account_refusal(account_need::open);
  if (!why.empty()) return desk_result::refused(why);
  if (is_cost_key(key)) return set_cost(key, value);
  database_interface* db = database();
  account_settings s{};
  if (db->get_settings(&s) != 1) return desk_result::refused(not_open_text);
  // The ranges are those the stored account is checked against; a period
  // is entered up to 10000 days. The stamp-tax switch may hold any value,
  // but only its two meanings are offered here. A value outside them is
  // refused first, whatever else stands in the way.
  if ((key == "commission" || key == "stamp_tax") && in_account_range(account_value::rate, value)) {
    (key == "commission" ? s.commission_rate : s.stamp_tax_rate) = value;
  } else if (key == "sell_only" && value >= 0 && value <= 1) {
    s.stamp_tax_sell_only = value;
  } else if (key == "t1" && in_account_range(account_value::t_plus_one, value)) {
    s.t_plus_one = std::uint8_t(value);
  } else if (key == "period_days" && in_account_range(account_value::period_days, value) && value <= 10000) {
    s.period_days = value;
  } else {
    const std::string given = ": " + key + " " + std::to_string(value);
    if (key == "commission" || key == "stamp_tax")
      return desk_result::refused("费率须为 0 到 10000 之间的整数 (万分之几)" + given);
    if (key == "sell_only") return desk_result::refused("sell_only 须为 0 (买卖都收印花税) 或 1 (只在卖出时收)" + given);
    if (key == "t1") return desk_result::refused("t1 须为 0 (T+0) 或 1 (T+1)" + given);
    if (key == "period_days") return desk_result::refused("交易周期须为 1 到 10000 个交易日" + given);
    return desk_result::refused("没有这项设置: " + key + " (可设置 commission stamp_tax sell_only t1 period_days min_commission transfer_fee fees_by_date, 或 set broker)");
  }
  // Pending buys hold back their fees at today's rates.
  if ((key == "commission" || key == "stamp_tax" || key == "sell_only") && !pending_orders().empty())
    return desk_result::refused("有未成交的委托, 不能修改费率 (请先撤单)");
  if (!rates_fit_together(s.commission_rate, s.stamp_tax_rate)) return desk_result::refused(rates_together_reason);
  // Told only for a change that is made.
  if (key == "t1" && db->get_run_mode() == RUN_MODE_TRADING) *notice = "T+1/T+0 的修改从下一个交易日起生效";
  db->set_settings(&s);
  announce(desk_event_kind::mode);
  announce(desk_event_kind::account);
  return desk_result::done();
}

std::string desk::reset_question() {
  const account_settings d = default_account_settings(0);
  return "重置账户会撤销所有委托、清空持仓、资金回到 " + cents_text(d.cash) + " 并重新开始交易周期; 设置恢复为默认值: 佣金 万分之" +
         std::to_string(d.commission_rate) + "、印花税 万分之" + std::to_string(d.stamp_tax_rate) +
         (d.stamp_tax_sell_only == 1 ? "、仅卖出收印花税" : "、买卖都收印花税") + (d.t_plus_one == 1 ? "、T+1" : "、T+0") +
         "、交易周期 " + std::to_string(d.period_days) + " 个交易日, 券商费率 (最低佣金、过户费、按日期收费) 关闭 (成交历史保留)。";
}

desk_result desk::reset(const confirmer& confirm) {
  std::string why = account_refusal(account_need::resettable);
  if (!why.empty()) return desk_result::refused(why);
  if (!confirm || !confirm({reset_question() + " 确认请输入 yes:"}))
    return desk_result::refused("未重置");
  database()->reset_account();  // the fund curve and its dates go with it
  announce(desk_event_kind::mode);
  announce(desk_event_kind::account);
  return desk_result::done();
}
