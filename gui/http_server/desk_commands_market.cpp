// The market's commands: the page's view, quotes, ticks, bars and
// indicators, each through the desk's own use case.
#include <algorithm>

#include "gui/desk/desk.h"
#include "gui/desk/desk_picks.h"
#include "gui/http_server/desk_commands.h"
#include "gui/http_server/desk_json.h"
#include "gui/text_parsing.h"

using json = nlohmann::json;
using namespace desk_json;

namespace {

constexpr int max_chart_days = 2000;
constexpr int max_ticks = 500;

bool read_period(const json& in, int* period) {
  *period = in.value("period", 1);
  return *period >= 0 && *period <= 6;
}

std::vector<double> read_params(const json& in) {
  std::vector<double> out;
  const json list = in.value("params", json::array());
  if (!list.is_array()) return out;
  for (const json& v : list) out.push_back(v.is_number() ? v.get<double>() : -1);
  return out;
}

json view(command_call& c) {
  page_view v = c.api.view_of(c.page);
  v.code.clear();
  v.chart = false;
  const std::string typed = c.in.value("code", "");
  if (!typed.empty()) {
    std::string code;
    json refused;
    if (!parse_code(typed, &code)) return refused_text("股票代码无效: " + typed);
    v.code = code;
    if (!read_period(c.in, &v.period)) return refused_text("周期无效");
    v.days = std::clamp(c.in.value("days", 5), 0, max_chart_days);
    v.adjusted = c.in.value("adjusted", true);
    v.indicator = c.in.value("indicator", "");
    v.params = read_params(c.in);
    v.chart = c.in.value("chart", true);
  }
  page_progress progress;
  json answer = done();
  if (!v.code.empty()) {
    answer["quote"] = c.api.quote_event(v);
    if (v.chart) answer["bars"] = c.api.bars_event(v, &progress, true);
  }
  c.api.set_view(c.page, v, true, &progress);
  return answer;
}

// The page's picks kept for the signed-in user: the chart's period, its
// indicator and parameters, the volume unit.
json picks(command_call& c) {
  std::string user;
  if (!c.d.signed_in(&user)) return refused_text("请先登录");
  desk_picks p;
  p.period = c.in.value("period", p.period);
  p.indicator = c.in.value("indicator", p.indicator);
  p.params = c.in.value("params", p.params);
  p.volume_unit = c.in.value("volume_unit", p.volume_unit);
  if (const std::string why = desk_picks_refusal(p); !why.empty()) return refused_text(why);
  if (write_desk_picks(user, p) != 0) return refused_text("不能保存桌面的选择");
  return done();
}

// The user's watch list, shared with the console: a code added at its end,
// or taken out with "remove". The list with its quotes comes as the
// "watch" event.
json watch(command_call& c) {
  const std::string typed = c.in.value("code", "");
  std::string code;
  if (!parse_code(typed, &code)) return refused_text("股票代码无效: " + typed);
  const desk_result r = c.in.value("remove", false) ? c.d.unwatch(code) : c.d.watch(code);
  return r.ok ? done() : refusal(r.reason);
}

json quote(command_call& c) {
  std::string code;
  json refused;
  stock_handle* stock = open_stock_for(c.d, c.in.value("code", ""), &code, &refused);
  if (!stock) return refused;
  return desk_json::quote(code, c.d.quote(stock, code));
}

json ticks(command_call& c) {
  std::string code;
  json refused;
  stock_handle* stock = open_stock_for(c.d, c.in.value("code", ""), &code, &refused);
  if (!stock) return refused;
  int total = 0;
  const std::vector<tick_record> list = c.d.ticks(stock, std::clamp(c.in.value("count", 20), 1, max_ticks), &total);
  const date_stamp day = c.d.replay_moment();
  json out = json::array();
  for (const tick_record& t : list) out.push_back(tick(t, day));
  return json{{"ok", true}, {"code", code}, {"total", total}, {"ticks", out}};
}

// The chart asked for: bars (from the first shown) and, for "indicator",
// the indicator's lines at them.
json chart(command_call& c, bool with_indicator) {
  std::string code;
  json refused;
  stock_handle* stock = open_stock_for(c.d, c.in.value("code", ""), &code, &refused);
  if (!stock) return refused;
  int period = 0;
  if (!read_period(c.in, &period)) return refused_text("周期无效");
  desk::chart_series s;
  std::string why;
  if (!c.d.chart(stock, code, period, std::clamp(c.in.value("count", 0), 0, max_chart_days),
                 c.in.value("adjusted", true), &s, &why))
    return refusal(why);
  json answer{{"ok", true}, {"code", code}, {"period", period}, {"bars", bars(s.bars, s.shown_from, period)}};
  if (!with_indicator) return answer;
  desk::indicator_lines lines;
  const std::string name = c.in.value("name", "");
  if (!c.d.indicator(s, name, read_params(c.in), &lines, &why)) return refusal(why);
  json out = indicator(name, lines, s.bars, s.shown_from, period);
  out["ok"] = true;
  return out;
}

json bars(command_call& c) { return chart(c, false); }
json indicator_lines(command_call& c) { return chart(c, true); }

json indicators(command_call&) {
  json list = json::array();
  for (const std::string& n : desk::indicator_names()) list.push_back({{"name", n}, {"params", desk::indicator_defaults(n)}});
  return json{{"ok", true}, {"indicators", list}};
}

}  // namespace

std::vector<desk_command> market_commands() {
  return {{"view", view, true}, {"picks", picks, true},   {"quote", quote, true}, {"watch", watch, true},
          {"ticks", ticks, true}, {"bars", bars, true},
          {"indicator", indicator_lines, true}, {"indicators", indicators, false}};
}
