// The session's and the replay's commands.
#include <cstdio>

#include "database/database_interface.h"
#include "gui/desk/desk.h"
#include "gui/http_server/desk_commands.h"
#include "gui/http_server/desk_json.h"
#include "gui/text_parsing.h"

using json = nlohmann::json;
using namespace desk_json;

stock_handle* open_stock_for(desk& d, const std::string& typed, std::string* code, json* refused) {
  std::string why = d.mode_refusal();
  stock_handle* stock = why.empty() ? d.open_stock(typed, code, &why) : nullptr;
  if (!stock) *refused = refusal(why);
  return stock;
}

json with_clock(desk_api& api, json answer) {
  answer["clock"] = api.clock_event();
  return answer;
}

namespace {

json state(command_call& c) {
  json s = c.api.session_event();
  json m = c.api.mode_event();
  json answer{{"ok", true}, {"signed_in", s["signed_in"]}, {"user", s["user"]}, {"run_mode", m["run_mode"]},
              {"remaining_days", m["remaining_days"]}, {"clock", c.api.clock_event()}, {"session", s}, {"mode", m}};
  // The review a period's end showed, while the replay waits for it.
  desk::review_view v;
  std::vector<std::string> lines;
  if (c.d.waiting_period_review(&v, &lines)) answer["period_review"] = desk_json::review(v, lines);
  return answer;
}

json login(command_call& c) {
  std::string name, account;
  int pool = 0;
  const desk_result r = c.d.login(gbk(c.in.value("user", "")), gbk(c.in.value("password", "")), &name, &pool, &account);
  if (!r.ok) return refusal(r.reason);
  return json{{"ok", true}, {"user", utf8(name)}, {"pool_count", pool}, {"account_refusal", utf8(account)}};
}

json logout(command_call& c) {
  const desk_result r = c.d.logout();
  return r.ok ? done() : refusal(r.reason);
}

json pool(command_call& c) {
  std::vector<desk::pool_entry> entries;
  c.d.stock_pool(&entries);
  json list = json::array();
  for (const desk::pool_entry& e : entries) list.push_back({{"code", e.code}, {"name", utf8(e.name)}});
  return json{{"ok", true}, {"stocks", list}};
}

json calendar(command_call& c) {
  const int year = c.in.value("year", 0), month = c.in.value("month", 0);
  if (year < 0 || year > 2047 || month < 0 || month > 12) return refused_text("日期无效");
  return json{{"ok", true}, {"values", c.d.calendar_values(int(unsigned(year) << 16 | unsigned(month) << 8))}};
}

// Every trading day of the calendar as "YYYY-MM-DD", rising: what the
// page's date field offers.
json trading_days(command_call& c) {
  json days = json::array();
  char text[16];
  for (int year : c.d.calendar_values(0))
    for (int month : c.d.calendar_values(int(unsigned(year) << 16)))
      for (int day : c.d.calendar_values(int(unsigned(year) << 16 | unsigned(month) << 8))) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        days.push_back(text);
      }
  return json{{"ok", true}, {"days", days}};
}

json replay(command_call& c) {
  date_stamp day{};
  if (!parse_date(c.in.value("date", ""), &day)) return refused_text("日期无效");
  const desk_result r = c.d.enter_free_replay(day);
  return with_clock(c.api, r.ok ? done() : refusal(r.reason));
}

json trade(command_call& c) {
  bool already = false;
  const desk_result r = c.d.enter_trading(&already);
  if (!r.ok) return refusal(r.reason);
  json answer = done();
  answer["remaining_days"] = c.d.remaining_days();
  answer["restored"] = already;
  return with_clock(c.api, answer);
}

json play(command_call& c) {
  const std::string until = c.in.value("until", "");
  int target = 0;
  if (!until.empty() && !parse_trading_time(until, &target)) return refused_text("时间无效");
  const desk_result r = c.d.play(until.empty() ? std::nullopt : std::optional<int>(target));
  return with_clock(c.api, r.ok ? done() : refusal(r.reason));
}

json pause(command_call& c) {
  c.d.pause();
  return with_clock(c.api, done());
}

json speed(command_call& c) {
  if (!c.d.set_speed(c.in.value("value", -1))) return refused_text("速度无效");
  return with_clock(c.api, done());
}

json seek(command_call& c) {
  int target = -1;
  if (c.in.contains("seconds")) target = c.in.value("seconds", -1);
  else if (!parse_trading_time(c.in.value("time", ""), &target)) return refused_text("时间无效");
  if (target < 0 || target > 14400) return refused_text("时间无效");
  const desk_result r = c.d.seek(target);
  return with_clock(c.api, r.ok ? done() : refusal(r.reason));
}

json next(command_call& c) {
  std::string code;
  const desk_result r = c.d.next_trade(c.in.value("code", ""), &code);
  return with_clock(c.api, r.ok ? done() : refusal(r.reason));
}

}  // namespace

std::vector<desk_command> session_commands() {
  return {{"state", state, false}, {"login", login, false}, {"logout", logout, true}, {"pool", pool, true}};
}

std::vector<desk_command> replay_commands() {
  return {{"calendar", calendar, true}, {"trading_days", trading_days, true},
          {"replay", replay, true},     {"trade", trade, true},
          {"play", play, true},         {"pause", pause, true},
          {"speed", speed, true},       {"seek", seek, true},
          {"next", next, true}};
}
