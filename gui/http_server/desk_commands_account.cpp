// The account's commands: orders, the ticket, the lists, the settings, the
// reset and the review, each through the desk's own use case.
#include <cmath>

#include "database/fund_point.h"
#include "gui/desk/desk.h"
#include "gui/http_server/desk_commands.h"
#include "gui/http_server/desk_json.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"

using json = nlohmann::json;
using namespace desk_json;

namespace {

// A price in yuan on the 0.01 grid, above zero.
bool read_price(const json& in, price3* out, std::string* why) {
  const double price = in.value("price", 0.0);
  const double cents = std::round(price * 100);
  if (!std::isfinite(price) || cents <= 0 || cents > 6553599) return *why = "价格无效", false;
  if (std::fabs(price * 100 - cents) > 1e-6) return *why = "价格须是 0.01 元的整数倍", false;
  *out = price3::from_cents(std::int64_t(cents));
  return true;
}

json order(command_call& c) {
  const std::string typed = c.in.value("code", ""), side = c.in.value("side", "");
  std::string code, why;
  if (!parse_code(typed, &code)) return refused_text("股票代码无效");
  if (side != "buy" && side != "sell") return refused_text("买卖方向无效");
  price3 limit{};
  if (!read_price(c.in, &limit, &why)) return refused_text(why);
  const std::int64_t volume = c.in.value("volume", std::int64_t(0));
  if (volume <= 0 || volume > INT32_MAX) return refused_text("数量无效");
  order_record placed{};
  const desk_result r =
      c.d.place_order(code, side == "buy" ? ORDER_SIDE_BUY : ORDER_SIDE_SELL, limit, int(volume), &placed);
  if (!r.ok) return refusal(r.reason);
  return json{{"ok", true}, {"placed_at", moment_text(placed.placed_at)}, {"order", desk_json::order(placed)}};
}

json order_list(const std::vector<order_record>& orders) {
  json list = json::array();
  for (const order_record& o : orders) list.push_back(desk_json::order(o));
  return list;
}

// The number is the day's list's (orders: "day"). A database that cancels
// by placement second takes the others of that second too: the page asks
// first, and sends the same number with "confirm".
json cancel(command_call& c) {
  const int number = c.in.value("number", 0);
  const bool confirmed = c.in.value("confirm", false);
  bool asked = false;
  std::vector<std::string> question;
  std::vector<order_record> cancelled;
  const desk_result r = c.d.cancel_order(
      number, [&](const std::vector<std::string>& lines) { return question = lines, asked = true, confirmed; },
      &cancelled);
  if (!r.ok && asked && !confirmed) {
    // The orders of that second, as the question lists them.
    std::vector<order_record> taken;
    for (const desk::day_order& d : c.d.day_orders())
      if (d.number == number)
        for (const order_record& o : c.d.pending_orders())
          if (o.placed_at == d.order.placed_at) taken.push_back(o);
    return json{{"ok", false}, {"confirm", true}, {"taken", order_list(taken)},
                {"reason", "同一秒委托的 " + std::to_string(taken.size()) + " 笔将一起撤销"}};
  }
  if (!r.ok) return refusal(r.reason);
  return json{{"ok", true}, {"taken", order_list(cancelled)}};
}

// Every pending order; without "confirm" it answers the question to ask.
json cancel_all(command_call& c) {
  const bool confirmed = c.in.value("confirm", false);
  bool asked = false;
  std::string question;
  std::vector<order_record> cancelled;
  const desk_result r = c.d.cancel_all(
      [&](const std::vector<std::string>& lines) {
        question = lines.empty() ? std::string() : lines.front();
        return asked = true, confirmed;
      },
      &cancelled);
  if (!r.ok && asked && !confirmed) return json{{"ok", false}, {"confirm", true}, {"reason", utf8(question)}};
  if (!r.ok) return refusal(r.reason);
  return json{{"ok", true}, {"taken", order_list(cancelled)}};
}

json ticket(command_call& c) {
  const std::string typed = c.in.value("code", "");
  const double price = c.in.value("price", 0.0);
  const price3 at = price3::from_cents(std::isfinite(price) && price > 0 && price < 65536 ? std::llround(price * 100) : 0);
  desk::ticket_view view;
  std::string why;
  const bool ok = c.d.ticket(typed, at, &view, &why);
  page_view v = c.api.view_of(c.page);
  std::string code;
  v.ticket_code = parse_code(typed, &code) ? code : std::string();
  v.ticket_price = at;
  c.api.set_view(c.page, v, false, nullptr);
  if (!ok) return refusal(why);
  json answer = desk_json::ticket(view);
  answer["ok"] = true;
  return answer;
}

json orders(command_call& c) {
  json day = json::array();
  for (const desk::day_order& d : c.d.day_orders()) day.push_back(desk_json::day_order(d));
  return json{{"ok", true}, {"orders", order_list(c.d.pending_orders())}, {"day", day}};
}

json positions(command_call& c) {
  json list = json::array();
  for (const desk::position_view& p : c.d.positions()) list.push_back(position(p));
  return json{{"ok", true}, {"positions", list}};
}

json trades_json(const std::vector<trade_record>& trades) {
  json list = json::array();
  for (const trade_record& t : trades) list.push_back(trade(t));
  return json{{"ok", true}, {"trades", list}};
}

// The whole history, each trade with its transfer fee by its place.
json history(command_call& c) {
  json answer = trades_json(c.d.history(0, 0xffffffffu));
  const std::vector<std::int32_t> fees = c.d.trade_fees();
  for (std::size_t i = 0; i < answer["trades"].size(); ++i)
    answer["trades"][i]["transfer_fee"] = i < fees.size() ? double(fees[i]) / 100 : 0.0;
  return answer;
}
json todays(command_call& c) { return trades_json(c.d.todays_trades()); }

json assets(command_call& c) {
  account_settings s{};
  if (!c.d.settings(&s)) return refused_text(desk::not_open_text);
  return json{{"ok", true}, {"total", double(c.d.total_assets()) / 100}, {"cash", double(s.cash) / 100},
              {"available", double(s.available_cash) / 100}, {"remaining_days", c.d.remaining_days()}};
}

json funds(command_call& c) {
  json points = json::array(), dates = json::array();
  for (const desk::dated_point& p : c.d.dated_fund_curve()) {
    points.push_back(double(p.assets) / 100);
    dates.push_back(p.date_key ? json(date_key_text(p.date_key)) : json(nullptr));
  }
  return json{{"ok", true}, {"points", points}, {"dates", dates}};
}

json review(command_call& c) {
  const bool whole = c.in.value("whole", false);
  desk::review_view v;
  std::string why;
  if (!c.d.review(whole, &v, &why)) return refusal(why);
  return desk_json::review(v, c.d.review_lines(v, whole));
}

json settings(command_call& c) {
  account_settings s{};
  if (!c.d.settings(&s)) return refused_text(desk::not_open_text);
  json answer = desk_json::settings(s);
  // The broker's costs only from a database that has them (slots 41, 42).
  cost_settings costs{};
  if (c.d.cost_settings_of(&costs))
    answer["costs"] = desk_json::costs(costs);
  answer["ok"] = true;
  return answer;
}

json set(command_call& c) {
  std::string notice;
  const desk_result r = c.d.set_setting(c.in.value("key", ""), c.in.value("value", -1), &notice);
  if (!r.ok) return refusal(r.reason);
  return json{{"ok", true}, {"notice", utf8(notice)}};
}

// Without "confirm" it answers the question to ask (what goes, and that
// the settings return to their defaults).
json reset(command_call& c) {
  const bool confirmed = c.in.value("confirm", false);
  bool asked = false;
  const desk_result r = c.d.reset([&](const std::vector<std::string>&) { return asked = true, confirmed; });
  if (!r.ok && asked && !confirmed)
    return json{{"ok", false}, {"confirm", true}, {"reason", utf8(desk::reset_question())}};
  return r.ok ? done() : refusal(r.reason);
}

}  // namespace

std::vector<desk_command> account_commands() {
  return {{"order", order, true},       {"cancel", cancel, true},     {"ticket", ticket, true},
          {"orders", orders, true},     {"positions", positions, true}, {"history", history, true},
          {"trades", todays, true},     {"assets", assets, true},     {"funds", funds, true},
          {"review", review, true},     {"settings", settings, true}, {"set", set, true},
          {"reset", reset, true},
          {"cancel_all", cancel_all, true}};
}
