// The console's account commands: orders, positions, trades, assets, the
// fund curve, the settings and the reset.
#include <cstdio>

#include "database/account_settings.h"
#include "database/fund_point.h"
#include "gui/console/console_session.h"
#include "gui/desk/desk_text.h"
#include "gui/desk/order_rules.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"

namespace {

std::string rate_text(int per_ten_thousand) { return "万分之" + std::to_string(per_ten_thousand); }

// `cents` over `shares` in yuan to 0.001, rounded half away from zero.
std::string per_share_text(std::int64_t cents, std::int64_t shares) {
  if (shares <= 0) return "-";
  const std::int64_t mills = cents * 10;
  const std::int64_t per = (mills >= 0 ? mills + shares / 2 : mills - shares / 2) / shares;
  const std::int64_t whole = (per < 0 ? -per : per);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(whole % 1000));
  return std::string(per < 0 ? "-" : "") + std::to_string(whole / 1000) + "." + digits;
}

}  // namespace

void console_session::order(const words& w, int side) {
  std::string code;
  price3 limit{};
  int volume = 0;
  const bool all = side == ORDER_SIDE_SELL && w.size() == 4 && w[3] == "all";
  if (w.size() == 4 && parse_code(w[1], &code) && !parse_price(w[2], &limit) &&
      refused(price_grid_refusal(w[2])))
    return;
  if (w.size() != 4 || !parse_code(w[1], &code) || !parse_price(w[2], &limit) ||
      (!all && !parse_count(w[3], &volume))) {
    out_->line(std::string("用法: ") + (side == ORDER_SIDE_BUY ? "buy 代码 价格 数量" : "sell 代码 价格 数量|all") +
               " (如 " + (side == ORDER_SIDE_BUY ? "buy" : "sell") + " 600000 10.05 1000)");
    return;
  }
  if (all) {
    desk::ticket_view t;
    std::string why;
    if (!desk_->ticket(code, limit, &t, &why)) return (void)refused(why);
    if (t.sell_all <= 0) {
      out_->line(t.held > 0 ? "委托未成功: " + desk_->stock_label(code) + " 今日没有可卖的股份"
                            : "委托未成功: 没有 " + desk_->stock_label(code) + " 的持仓, 不能卖出");
      return;
    }
    volume = int(t.sell_all);
  }
  order_record o{};
  if (refused(desk_->place_order(code, side, limit, volume, &o).reason)) return;
  out_->line("委托已提交: " + desk_->order_text(o) + " 于 " + moment_text(o.placed_at));
}

void console_session::order_ticket(const words& w) {
  price3 price{};
  if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !parse_price(w[2], &price))) {
    out_->line("用法: ticket 代码 [价格]");
    return;
  }
  desk::ticket_view t;
  std::string why;
  if (!desk_->ticket(w[1], price, &t, &why)) return (void)refused(why);
  std::vector<std::string> lines{"委托单 " + desk_->stock_label(t.code) + " 价格 " + price_text(t.price)};
  lines.push_back(t.band.limited ? "  涨停 " + cents_text(t.band.up) + "  跌停 " + cents_text(t.band.down) + " (涨跌幅 " +
                                       std::to_string(t.band.percent) + "%)"
                                 : std::string("  今日无涨跌幅限制"));
  lines.push_back("  最多可买 " + std::to_string(t.buyable) + " 股 (含费用)");
  lines.push_back("  持有 " + std::to_string(t.held) + " 股, 可卖 " + std::to_string(t.sellable) + " 股" +
                  (t.sell_all > 0 ? ", 全部卖出: sell " + t.code + " 价格 all (" + std::to_string(t.sell_all) + " 股)"
                                  : std::string()));
  out_->lines(lines);
}

void console_session::cancel(const words& w) {
  int number = 0;
  const bool all = w.size() == 2 && w[1] == "all";
  if (w.size() != 2 || (!all && !parse_count(w[1], &number))) {
    out_->line("用法: cancel 序号|all (序号见 orders)");
    return;
  }
  std::vector<order_record> taken;
  auto ask = [this](const std::vector<std::string>& lines) { return confirm(lines); };
  const desk_result r = all ? desk_->cancel_all(ask, &taken) : desk_->cancel_order(number, ask, &taken);
  if (refused(r.reason)) return;
  for (const order_record& p : taken) out_->line("已撤单: " + desk_->order_text(p));
}

void console_session::pending_orders() {
  if (refused(desk_->account_refusal(desk::account_need::usable))) return;
  const std::vector<desk::day_order> orders = desk_->day_orders();
  if (orders.empty()) {
    out_->line("没有未成交的委托");
    return;
  }
  std::size_t pending = 0;
  for (const desk::day_order& d : orders) pending += d.status == desk::order_status::pending;
  std::vector<std::string> lines;
  lines.push_back("今日委托 " + std::to_string(orders.size()) + " 笔, 未成交 " + std::to_string(pending) + " 笔:");
  for (const desk::day_order& d : orders) {
    // A fill known from its trade alone (after a restart) has no limit or
    // placement moment to show.
    const bool known = !(d.order.placed_at == date_stamp{});
    std::string line = "  " + std::to_string(d.number) + ". ";
    if (known)
      line += desk_->order_text(d.order) + " 委托于 " + moment_text(d.order.placed_at);
    else
      line += trade_side_text(d.order.side) + " " + desk_->stock_label(code_text(d.order.code)) + " " +
              std::to_string(d.order.volume) + " 股";
    line += " " + desk::status_text(d.status);
    if (d.status == desk::order_status::filled)
      line += " 成交 " + price_text(d.fill_price) + " 于 " + moment_text(d.filled_at);
    lines.push_back(line);
  }
  if (pending == 0) lines.push_back("没有未成交的委托");
  out_->lines(lines);
}

void console_session::positions() {
  if (refused(desk_->account_refusal(desk::account_need::usable))) return;
  const std::vector<desk::position_view> list = desk_->positions();
  if (list.empty()) {
    out_->line("没有持仓");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("持仓 " + std::to_string(list.size()) + " 只:");
  for (const desk::position_view& v : list) {
    const position_record& p = v.record;
    const std::int64_t value = v.now.in_cents() * p.total_volume;
    const std::int64_t cost = p.avg_price.in_cents() * p.total_volume;
    lines.push_back("  " + desk_->stock_label(code_text(p.code)) + " 数量 " + std::to_string(p.total_volume) +
                    " 可卖 " + std::to_string(p.available_volume) + " 成本价 " + price_text(p.avg_price) +
                    " 含费成本 " + per_share_text(v.cost_with_fees, p.total_volume) + " 保本价 " +
                    (v.break_even >= 0 ? cents_text(v.break_even) : std::string("无")) + " 现价 " +
                    price_text(v.now) + " 市值 " + cents_text(value) + " 浮动盈亏 " + (value >= cost ? "+" : "") +
                    cents_text(value - cost));
  }
  out_->lines(lines);
}

void console_session::print_trades(const std::vector<trade_record>& list, const std::string& none,
                                   bool computer_date, const std::vector<std::int32_t>* fees) {
  if (list.empty()) {
    out_->line(none);
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("成交记录 " + std::to_string(list.size()) + " 笔:");
  const bool with_fees = fees && fees->size() == list.size() && !fees->empty();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const trade_record& t = list[i];
    lines.push_back("  " + moment_text(t.filled_at) + " " + trade_side_text(t.side) + " " +
                    desk_->stock_label(code_text(t.code)) + " " + std::to_string(t.volume) + " 股 @ " +
                    price_text(t.fill_price) + " 金额 " + cents_text(t.amount) + " 佣金 " + cents_text(t.commission) +
                    (with_fees ? " 过户费 " + cents_text((*fees)[i]) : std::string()) + " 印花税 " +
                    cents_text(t.stamp_tax) +
                    (computer_date ? " (电脑日期 " + date_key_text(t.trade_date) + ")" : std::string()));
  }
  out_->lines(lines);
}

void console_session::history(const words& w) {
  date_stamp from = date_stamp::make(1900, 1, 1), to = date_stamp::make(2047, 12, 31);
  if (w.size() > 3 || (w.size() >= 2 && !parse_date(w[1], &from)) || (w.size() == 3 && !parse_date(w[2], &to))) {
    out_->line("用法: history [起始日期 [结束日期]] (复盘日期, 如 2010-01-05)");
    return;
  }
  if (w.size() == 2) to = from;
  if (refused(desk_->account_refusal(desk::account_need::usable))) return;
  // The whole history, so that each trade's transfer fee is found by its
  // place (an account without a fees file lists none).
  const std::vector<trade_record> all = desk_->history(0, 0xFFFFFFFFu);
  const std::vector<std::int32_t> all_fees = desk_->trade_fees();
  std::vector<trade_record> list;
  std::vector<std::int32_t> fees;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::uint32_t day = all[i].filled_at.date_key();
    if (day < from.date_key() || day > to.date_key()) continue;
    list.push_back(all[i]);
    if (!all_fees.empty()) fees.push_back(i < all_fees.size() ? all_fees[i] : 0);
  }
  print_trades(list, "这段时间没有成交记录", true, &fees);
}

void console_session::todays_trades() {
  if (refused(desk_->account_refusal(desk::account_need::usable))) return;
  const std::vector<trade_record> today = desk_->todays_trades();
  // Each of today's trades has its transfer fee at its place in the whole
  // history (the fees file follows the history): found by walking both in
  // order (an account without a fees file lists none).
  const std::vector<std::int32_t> all_fees = desk_->trade_fees();
  std::vector<std::int32_t> fees;
  if (!all_fees.empty() && !today.empty()) {
    const std::vector<trade_record> all = desk_->history(0, 0xFFFFFFFFu);
    auto same = [](const trade_record& a, const trade_record& b) {
      return a.code == b.code && a.side == b.side && a.volume == b.volume &&
             a.fill_price.in_cents() == b.fill_price.in_cents() && moment_text(a.filled_at) == moment_text(b.filled_at);
    };
    std::size_t at = 0;
    for (const trade_record& t : today) {
      while (at < all.size() && !same(all[at], t)) ++at;
      if (at == all.size()) break;
      fees.push_back(at < all_fees.size() ? all_fees[at] : 0);
      ++at;
    }
  }
  print_trades(today, "复盘日 " + date_text(desk_->replay_moment()) + " 没有成交", false, &fees);
}

void console_session::assets() {
  if (refused(desk_->account_refusal(desk::account_need::open))) return;
  account_settings s{};
  if (!desk_->settings(&s)) {
    out_->line(desk::not_open_text);
    return;
  }
  out_->line("总资产 " + cents_text(desk_->total_assets()) + "  现金 " + cents_text(s.cash) + "  可用 " +
             cents_text(s.available_cash) + "  交易周期剩余 " + std::to_string(desk_->remaining_days()) +
             " 个交易日");
}

void console_session::fund_curve() {
  if (refused(desk_->account_refusal(desk::account_need::usable))) return;
  const std::vector<desk::dated_point> points = desk_->dated_fund_curve();
  if (points.empty()) {
    out_->line("资金曲线还没有记录");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("资金曲线 " + std::to_string(points.size()) + " 点:");
  for (std::size_t i = 0; i < points.size(); ++i)
    lines.push_back("  " + std::to_string(i + 1) + ". " +
                    (points[i].date_key ? date_key_text(points[i].date_key) + " " : std::string()) +
                    cents_text(points[i].assets));
  out_->lines(lines);
}

void console_session::review(const words& w) {
  if (w.size() > 2 || (w.size() == 2 && w[1] != "all")) {
    out_->line("用法: review [all]");
    return;
  }
  if (refused(desk_->account_refusal(desk::account_need::usable))) return;
  desk::review_view v;
  std::string why;
  if (!desk_->review(w.size() == 2, &v, &why)) {
    out_->line(why);
    return;
  }
  out_->lines(desk_->review_lines(v, w.size() == 2));
}

void console_session::settings(const words&) {
  if (refused(desk_->account_refusal(desk::account_need::open))) return;
  account_settings s{};
  if (!desk_->settings(&s)) {
    out_->line(desk::not_open_text);
    return;
  }
  out_->lines({"账户设置:",
               "  commission   佣金 " + rate_text(s.commission_rate),
               "  stamp_tax    印花税 " + rate_text(s.stamp_tax_rate),
               std::string("  sell_only    仅卖出收印花税 ") + (s.stamp_tax_sell_only == 1 ? "是 (1)" : "否 (0)"),
               std::string("  t1           ") + (s.t_plus_one == 1 ? "T+1 (1)" : "T+0 (0)"),
               "  period_days  交易周期 " + std::to_string(s.period_days) + " 个交易日"});
  cost_settings c{};
  if (desk_->cost_settings_of(&c))
    out_->lines({"  min_commission  最低佣金 " + cents_text(c.min_commission) + " 元",
                 "  transfer_fee    过户费 千万分之" + std::to_string(c.transfer_fee_rate) + " (买卖双向)",
                 std::string("  fees_by_date    按回放日期收印花税与过户费 ") +
                     (c.fees_by_date == 1 ? "是 (1): 不用上面的印花税率与过户费率" : "否 (0)"),
                 "  (set broker: 最低佣金 5 元, 过户费 十万分之一, 按日期收费)"});
  out_->line("  现金 " + cents_text(s.cash) + "  可用 " + cents_text(s.available_cash));
}

void console_session::set_setting(const words& w) {
  static const char* const usage =
      "用法: set commission|stamp_tax|sell_only|t1|period_days|min_commission|transfer_fee|fees_by_date 值, 或 set broker";
  if (w.size() == 2 && w[1] == "broker") {
    std::string notice;
    if (refused(desk_->set_setting("broker", 0, &notice).reason)) return;
    settings({});
    return;
  }
  if (w.size() != 3) {
    out_->line(usage);
    return;
  }
  // A whole number, also a negative one: the desk says why it is refused.
  int value = 0;
  const bool negative = w[2].size() > 1 && w[2][0] == '-';
  if (w[2] != "0" && !parse_count(negative ? w[2].substr(1) : w[2], &value)) {
    out_->lines({"值须为整数: " + w[2], usage});
    return;
  }
  if (negative) value = -value;
  std::string notice;
  const desk_result r = desk_->set_setting(w[1], value, &notice);
  if (!notice.empty()) out_->line(notice);
  if (refused(r.reason)) return;
  settings({});
}

void console_session::reset() {
  if (refused(desk_->reset([this](const std::vector<std::string>& lines) { return confirm(lines); }).reason)) return;
  out_->line("账户已重置");
  assets();
}
