// The console's account commands: orders, positions, trades, assets, the
// fund curve, the settings and the reset.
#include <cstdio>

#include "database/account_ranges.h"
#include "database/account_settings.h"
#include "database/database_interface.h"
#include "database/fund_point.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "database/trade_record.h"
#include "gui/console_session.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "support/trade_costs.h"

namespace {

// These two codes are the second argument of submit_order: order() passes action_place with a new
// record, cancel() passes action_cancel with a copy of an existing one.
constexpr int action_place = 1;
constexpr int action_cancel = 2;

// A side that is neither buy nor sell prints as "?", so a record with an unexpected value still
// yields a readable line.
std::string side_text(int side) { return side == ORDER_SIDE_BUY ? "买入" : side == ORDER_SIDE_SELL ? "卖出" : "?"; }

// Records hold the stock code as an int, which loses leading zeros; padding to six digits restores
// them, so 1 prints as "000001". This is the inverse of the std::stoi in order().
std::string code_text(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}

// Rates are whole numbers of ten-thousandths: 3 prints as "万分之3", which is 0.03%.
std::string rate_text(int per_ten_thousand) { return "万分之" + std::to_string(per_ten_thousand); }

constexpr int market_index = 3;  // signin's get_market: an index code

// Copies the database's array into a vector and hands the array back at once, so callers own an
// ordinary value and have nothing to release. The copy must come before release_buffer. A null
// array or a count of zero gives an empty vector, and release_buffer is called in that case too.
std::vector<order_record> pending(database_interface* db) {
  int count = 0;
  order_record* orders = db->get_pending_orders(&count);
  std::vector<order_record> out;
  if (orders && count > 0) out.assign(orders, orders + count);
  db->release_buffer(orders);
  return out;
}

}  // namespace

// Checks run from syntax to account, run mode, data for the day, kind of stock and, for a buy,
// cash. Each refusal returns before submit_order, so a refused order never reaches the database.
void console_session::order(const words& w, int side) {
  std::string code;
  price3 limit{};
  int volume = 0;
  // The word count is tested first because the parsers after it index w[1] to w[3].
  if (w.size() != 4 || !parse_code(w[1], &code) || !parse_price(w[2], &limit) || !parse_count(w[3], &volume)) {
    out_->line(std::string("用法: ") + (side == ORDER_SIDE_BUY ? "buy" : "sell") + " 代码 价格 数量 (如 " +
               (side == ORDER_SIDE_BUY ? "buy" : "sell") + " 600000 10.05 1000)");
    return;
  }
  if (!need_account(account_need::open)) return;
  database_interface* db = database();
  // Mode 2 is the trading mode, the value trading_mode() passes to enter_run_mode. Free replay
  // enters mode 1, so no order can be placed there.
  if (db->get_run_mode() != 2) {
    out_->line("请先进入交易模式 (trade)");
    return;
  }
  // Taken once, so that the day tested and the day named in the refusal are the same.
  const date_stamp moment = replay_moment();
  if (db->is_day_unavailable(moment, code.c_str())) {
    out_->line(stock_label(code) + " 在 " + date_text(moment) +
               (data_files_refused(code) ? " 没有数据 (数据文件取不到), 不能委托" : " 没有数据 (尚未上市或停牌), 不能委托"));
    return;
  }
  // Value-initialised, and only four fields are set below. placed_at is not set here at all: the
  // success line prints what the record holds after submit_order has been given its address.
  order_record o{};
  // parse_code has accepted the text by now. std::stoi reads base ten, so "000001" becomes 1 and
  // not an octal number.
  o.code = std::stoi(code);
  o.side = side;
  o.limit = limit;
  o.volume = volume;
  // The index check needs the sign-in interface; when that is null the test is skipped and the
  // order goes on to the checks below.
  if (sign_in() && sign_in()->get_market(o.code) == market_index) {
    out_->line(stock_label(code) + " 是指数, 不能买卖");
    return;
  }
  // Only a buy is measured against cash here. A sell goes straight to submit_order, and a refusal
  // there gives the general failure line.
  if (side == ORDER_SIDE_BUY) {
    account_settings s{};
    db->get_settings(&s);
    const trade_rates rates{s.commission_rate, s.stamp_tax_rate, s.stamp_tax_sell_only};
    // The volume is widened before multiplying because the product can exceed 32 bits: 2000.00 is
    // 200000 cents, and 20000 shares make 4000000000. For 1000 shares at 10.05 the amount is 1005
    // * 1000 = 1005000 cents, and buy_reservation turns it into the sum needed with costs.
    const std::int64_t needed = buy_reservation(limit.in_cents() * std::int64_t(volume), rates);
    if (needed > s.available_cash) {
      out_->line("可用资金不足: 这笔买入连同费用需要 " + cents_text(needed) + ", 可用 " + cents_text(s.available_cash) +
                 ", 按 " + price_text(limit) + " 最多可买 " +
                 std::to_string(largest_buyable_volume(s.available_cash, limit.in_cents(), rates, 100)) + " 股");
      return;
    }
  }
  if (!db->submit_order(&o, action_place)) {
    out_->line("委托未成功: " + side_text(side) + " " + stock_label(code) + " " + std::to_string(volume) + " 股 @ " +
               price_text(limit));
    return;
  }
  out_->line("委托已提交: " + side_text(side) + " " + stock_label(code) + " " + std::to_string(volume) + " 股 @ " +
             price_text(limit) + " 于 " + moment_text(o.placed_at));
}

// Cancels by the number shown in the pending list. The list is read again here, so the number is
// looked up in the orders as they are now, not as they were last printed.
void console_session::cancel(const words& w) {
  int number = 0;
  if (w.size() != 2 || !parse_count(w[1], &number)) {
    out_->line("用法: cancel 序号 (序号见 orders)");
    return;
  }
  if (!need_account(account_need::usable)) return;
  database_interface* db = database();
  std::vector<order_record> orders = pending(db);
  // Numbers are counted from 1. With no pending orders the upper bound is 0, so any number is
  // refused here.
  if (number < 1 || number > int(orders.size())) {
    out_->line("没有第 " + std::to_string(number) + " 笔委托");
    return;
  }
  order_record o = orders[std::size_t(number) - 1];
  // One wording for the confirmation list and the result lines, so the user sees the same text
  // before and after.
  auto order_text = [this](const order_record& p) {
    return side_text(p.side) + " " + stock_label(code_text(p.code)) + " " + std::to_string(p.volume) + " 股 @ " +
           price_text(p.limit);
  };
  // A cancellation takes every order placed in the same replay second: say
  // which, and ask when that is more than the one named.
  std::vector<order_record> taken;
  // The named order matches itself, so taken holds at least one entry and more than one means that
  // others go with it. If orders 1 and 2 share a second and order 3 is later, "cancel 1" takes 1
  // and 2 and asks first, while "cancel 3" takes one and does not ask.
  for (const order_record& p : orders)
    if (p.placed_at == o.placed_at) taken.push_back(p);
  if (taken.size() > 1) {
    std::vector<std::string> lines{"同一秒 (" + moment_text(o.placed_at) + ") 委托的 " + std::to_string(taken.size()) +
                                   " 笔将一起撤销:"};
    for (const order_record& p : taken) lines.push_back("  " + order_text(p));
    lines.push_back("确认请输入 yes:");
    out_->lines(lines);
    std::string answer;
    // A missing reader, a failed read or anything other than exactly "yes" leaves the orders in
    // place.
    if (!read_line_ || !read_line_(&answer) || answer != "yes") {
      out_->line("未撤单");
      return;
    }
  }
  // One call with the named order is enough for the whole group; calling it for each entry of
  // taken would ask for cancellations already made.
  if (!db->submit_order(&o, action_cancel)) {
    out_->line("撤单未成功");
    return;
  }
  // taken was filled before the cancellation, so it can still describe the orders now.
  for (const order_record& p : taken) out_->line("已撤单: " + order_text(p));
}

void console_session::pending_orders() {
  if (!need_account(account_need::usable)) return;
  const std::vector<order_record> orders = pending(database());
  if (orders.empty()) {
    out_->line("没有未成交的委托");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("未成交委托 " + std::to_string(orders.size()) + " 笔:");
  // The printed number is the index plus one, which cancel() turns back into an index. Both go
  // through pending(), so a change to the order of the list must be made there.
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const order_record& o = orders[i];
    lines.push_back("  " + std::to_string(i + 1) + ". " + side_text(o.side) + " " + stock_label(code_text(o.code)) +
                    " " + std::to_string(o.volume) + " 股 @ " + price_text(o.limit) + " 委托于 " +
                    moment_text(o.placed_at));
  }
  out_->lines(lines);
}

void console_session::positions() {
  if (!need_account(account_need::usable)) return;
  database_interface* db = database();
  int count = 0;
  position_record* records = db->get_positions(&count);
  std::vector<position_record> list;
  if (records && count > 0) list.assign(records, records + count);
  // The records are copied by now; nothing may read the database's array after this.
  db->release_buffer(records);
  if (list.empty()) {
    out_->line("没有持仓");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("持仓 " + std::to_string(list.size()) + " 只:");
  for (const position_record& p : list) {
    const price3 now = db->get_price_now(p.code);
    // Both amounts are in cents over the whole holding, including shares that cannot be sold yet.
    // With 1000 shares bought at 10.00 and now at 10.50, value is 1050000, cost is 1000000 and the
    // difference is 50000 cents. A gain or a zero gets an explicit plus; for a loss no sign is
    // added here.
    const std::int64_t value = now.in_cents() * p.total_volume;
    const std::int64_t cost = p.avg_price.in_cents() * p.total_volume;
    lines.push_back("  " + stock_label(code_text(p.code)) + " 数量 " + std::to_string(p.total_volume) + " 可卖 " +
                    std::to_string(p.available_volume) + " 成本价 " + price_text(p.avg_price) + " 现价 " +
                    price_text(now) + " 市值 " + cents_text(value) + " 浮动盈亏 " + (value >= cost ? "+" : "") +
                    cents_text(value - cost));
  }
  out_->lines(lines);
}

void console_session::history(const words& w) {
  // The defaults span the whole range, so "history" without dates lists everything between them.
  date_stamp from = date_stamp::make(1900, 1, 1), to = date_stamp::make(2047, 12, 31);
  if (w.size() > 3 || (w.size() >= 2 && !parse_date(w[1], &from)) || (w.size() == 3 && !parse_date(w[2], &to))) {
    out_->line("用法: history [起始日期 [结束日期]] (记录日期, 如 2026-01-05)");
    return;
  }
  // One date means that single day. Without this line the end would stay at 2047-12-31 and the
  // list would run on from the given day.
  if (w.size() == 2) to = from;
  if (!need_account(account_need::usable)) return;
  database_interface* db = database();
  int count = 0;
  trade_record* records = db->get_trade_history(from.date_key(), to.date_key(), &count);
  std::vector<trade_record> list;
  if (records && count > 0) list.assign(records, records + count);
  db->release_buffer(records);
  if (list.empty()) {
    out_->line("这段时间没有成交记录");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("成交记录 " + std::to_string(list.size()) + " 笔:");
  for (const trade_record& t : list)
    lines.push_back("  " + moment_text(t.filled_at) + " " + side_text(t.side) + " " + stock_label(code_text(t.code)) +
                    " " + std::to_string(t.volume) + " 股 @ " + price_text(t.fill_price) + " 金额 " +
                    cents_text(t.amount) + " 佣金 " + cents_text(t.commission) + " 印花税 " +
                    cents_text(t.stamp_tax) + " (记录于 " + date_key_text(t.trade_date) + ")");
  out_->lines(lines);
}

void console_session::assets() {
  if (!need_account(account_need::open)) return;
  database_interface* db = database();
  account_settings s{};
  // get_settings reports success as 1; on any other result s is not used.
  if (db->get_settings(&s) != 1) {
    out_->line(not_open_text);
    return;
  }
  out_->line("总资产 " + cents_text(db->get_total_assets()) + "  现金 " + cents_text(s.cash) + "  可用 " +
             cents_text(s.available_cash) + "  交易周期剩余 " + std::to_string(db->get_remaining_days()) +
             " 个交易日");
}

void console_session::fund_curve() {
  if (!need_account(account_need::usable)) return;
  database_interface* db = database();
  // With a null buffer the call only returns the number of points, which sizes the vector for the
  // second call.
  const int count = db->get_fund_curve(nullptr);
  if (count <= 0) {
    out_->line("资金曲线还没有记录");
    return;
  }
  // One spare place: the curve may grow between the two calls.
  std::vector<fund_point> points(static_cast<std::size_t>(count) + 1);
  // The second result decides how many points are printed, and the loop also stops at the vector's
  // end. With count 5 there are 6 places, indices 0 to 5, so one point added in between is still
  // shown.
  const int got = db->get_fund_curve(points.data());
  std::vector<std::string> lines;
  lines.push_back("资金曲线 " + std::to_string(got) + " 点:");
  for (int i = 0; i < got && i <= count; ++i)
    lines.push_back("  " + std::to_string(i + 1) + ". " + cents_text(points[std::size_t(i)].total_assets));
  out_->lines(lines);
}

void console_session::settings(const words&) {
  if (!need_account(account_need::open)) return;
  account_settings s{};
  if (database()->get_settings(&s) != 1) {
    out_->line(not_open_text);
    return;
  }
  // The names in the first column are the keys set_setting() accepts, and the numbers in brackets
  // are the values to type for the two switches. A stamp-tax switch other than 1 shows as 0.
  out_->lines({"账户设置:",
               "  commission   佣金 " + rate_text(s.commission_rate),
               "  stamp_tax    印花税 " + rate_text(s.stamp_tax_rate),
               std::string("  sell_only    仅卖出收印花税 ") + (s.stamp_tax_sell_only == 1 ? "是 (1)" : "否 (0)"),
               std::string("  t1           ") + (s.t_plus_one == 1 ? "T+1 (1)" : "T+0 (0)"),
               "  period_days  交易周期 " + std::to_string(s.period_days) + " 个交易日",
               "  现金 " + cents_text(s.cash) + "  可用 " + cents_text(s.available_cash)});
}

void console_session::set_setting(const words& w) {
  int value = 0;
  // A literal "0" is let through without parse_count; value already holds 0.
  const bool zero = w.size() == 3 && w[2] == "0";
  if (w.size() != 3 || (!zero && !parse_count(w[2], &value))) {
    out_->line("用法: set commission|stamp_tax|sell_only|t1|period_days 值");
    return;
  }
  if (!need_account(account_need::open)) return;
  database_interface* db = database();
  account_settings s{};
  // The whole record is read first, because set_settings writes a whole record: the branches below
  // change one field and the rest go back as they were.
  if (db->get_settings(&s) != 1) {
    out_->line(not_open_text);
    return;
  }
  const std::string& key = w[1];
  // Pending buys hold back their fees at today's rates.
  if ((key == "commission" || key == "stamp_tax" || key == "sell_only") && !pending(db).empty()) {
    out_->line("有未成交的委托, 不能修改费率 (请先撤单)");
    return;
  }
  if (key == "t1" && db->get_run_mode() == 2) out_->line("T+1/T+0 的修改从下一个交易日起生效");
  // The ranges are those the stored account is checked against; a period
  // is entered up to 10000 days. The stamp-tax switch may hold any value,
  // but only its two meanings are offered here.
  if ((key == "commission" || key == "stamp_tax") && in_account_range(account_value::rate, value)) {
    (key == "commission" ? s.commission_rate : s.stamp_tax_rate) = value;
  } else if (key == "sell_only" && value <= 1) {
    s.stamp_tax_sell_only = value;
  } else if (key == "t1" && in_account_range(account_value::t_plus_one, value)) {
    // The range check in the condition comes before this narrowing to 8 bits, so an oversized
    // number is refused instead of wrapping.
    s.t_plus_one = std::uint8_t(value);
  } else if (key == "period_days" && in_account_range(account_value::period_days, value) && value <= 10000) {
    s.period_days = value;
  } else {
    // Reached for an unknown key as well as for a value out of range. Returning here keeps
    // set_settings from being called.
    out_->line("不能这样设置: " + key + " " + w[2]);
    return;
  }
  db->set_settings(&s);
  // Reads the account again, so the user sees what is stored now and not what was typed.
  settings({});
}

void console_session::reset() {
  if (!need_account(account_need::resettable)) return;
  out_->line("重置账户会撤销所有委托、清空持仓并重新开始交易周期 (成交历史保留)。确认请输入 yes:");
  std::string answer;
  // As in cancel(), only an exact "yes" goes ahead; without a reader the account cannot be reset
  // from here.
  if (!read_line_ || !read_line_(&answer) || answer != "yes") {
    out_->line("未重置");
    return;
  }
  database()->reset_account();
  out_->line("账户已重置");
  // Shows the figures read after the reset, as a check for the user.
  assets();
}
