#include "gui/http_server/desk_api.h"

#include <algorithm>
#include <map>

#include "database/account_state.h"
#include "database/database_interface.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_picks.h"
#include "gui/http_server/desk_commands.h"
#include "gui/http_server/desk_json.h"
#include "gui/http_server/strict_input.h"
#include "gui/text_format.h"

using json = nlohmann::json;
using namespace desk_json;

namespace {

const std::map<std::string, desk_command>& command_table() {
  static const std::map<std::string, desk_command> table = [] {
    std::map<std::string, desk_command> t;
    for (auto part : {session_commands, replay_commands, market_commands, account_commands})
      for (const desk_command& c : part()) t.emplace(c.name, c);
    return t;
  }();
  return table;
}

std::string sse(const char* kind, const json& data) {
  return std::string("event: ") + kind + "\ndata: " + data.dump() + "\n\n";
}

}  // namespace

std::string desk_api::handle(const std::string& name, const std::string& body, const std::string& page, int* status) {
  try {
    const json in = body.empty() ? json::object() : json::parse(body);
    if (!in.is_object()) {
      *status = 400;
      return json{{"ok", false}, {"reason", "请求无效"}}.dump();
    }
    if (const std::string why = strict_input_refusal(in); !why.empty())
      return json{{"ok", false}, {"reason", why}}.dump();
    const auto& table = command_table();
    const auto it = table.find(name);
    if (it == table.end()) return refused_text("没有这个命令").dump();
    if (const std::string why = desk_->modules_refusal(); !why.empty()) return refusal(why).dump();
    if (it->second.needs_sign_in && !desk_->signed_in()) return refused_text("请先登录").dump();
    command_call call{*this, *desk_, in, page, status};
    return it->second.run(call).dump();
  } catch (const json::exception&) {
    *status = 400;
    return json{{"ok", false}, {"reason", "请求无效"}}.dump();
  }
}

// --- the pages' views -------------------------------------------------------

desk_api::page_entry& desk_api::entry(const std::string& page) {
  for (auto it = views_.begin(); it != views_.end(); ++it)
    if (it->id == page) {
      views_.splice(views_.begin(), views_, it);
      return views_.front();
    }
  if (views_.size() >= max_pages) views_.pop_back();
  views_.push_front(page_entry{page, {}, {}});
  return views_.front();
}

page_view desk_api::view_of(const std::string& page) {
  std::lock_guard<std::mutex> guard(views_lock_);
  return entry(page).view;
}

void desk_api::set_view(const std::string& page, const page_view& view, bool chart_changed, const page_progress* sent) {
  std::lock_guard<std::mutex> guard(views_lock_);
  page_entry& e = entry(page);
  if (chart_changed) {
    // The ticket is the ticket command's: a view told at the same time as a
    // new ticket (a stock clicked sends both) keeps the newer ticket.
    const std::string ticket_code = e.view.ticket_code;
    const price3 ticket_price = e.view.ticket_price;
    e.view = view;
    e.view.ticket_code = ticket_code;
    e.view.ticket_price = ticket_price;
    e.progress = sent ? *sent : page_progress{};
    e.progress.generation = ++generations_;
  } else {
    e.view.ticket_code = view.ticket_code;
    e.view.ticket_price = view.ticket_price;
  }
}

// --- events -----------------------------------------------------------------

json desk_api::clock_event() {
  replay_clock_state s{};
  desk_->clock_state(&s);
  json c = desk_json::clock(s, desk_->run_mode());
  c["stamp"] = clock_stamp_.load();
  return c;
}

json desk_api::session_event() {
  std::string user, reason;
  const bool in = desk_->signed_in(&user);
  const int state = in ? desk_->account_state(&reason) : ACCOUNT_NO_USER;
  json pool = json::array();
  std::vector<desk::pool_entry> entries;
  if (in) desk_->stock_pool(&entries);
  for (const desk::pool_entry& e : entries) pool.push_back({{"code", e.code}, {"name", utf8(e.name)}});
  json picks = nullptr;
  if (in) {
    const desk_picks p = read_desk_picks(user);
    picks = json{{"period", p.period}, {"indicator", p.indicator}, {"params", p.params}, {"volume_unit", p.volume_unit}};
  }
  return json{{"signed_in", in}, {"user", utf8(user)}, {"account_state", state}, {"reason", utf8(reason)}, {"pool", pool},
              {"picks", picks}};
}

json desk_api::mode_event() {
  const int mode = desk_->run_mode();
  json m{{"run_mode", mode}, {"remaining_days", mode == RUN_MODE_TRADING ? desk_->remaining_days() : 0},
         {"period", nullptr}, {"settings", nullptr}};
  account_settings s{};
  if (desk_->signed_in() && desk_->settings(&s)) {
    m["settings"] = desk_json::settings(s);
    cost_settings costs{};
    if (desk_->cost_settings_of(&costs)) m["settings"]["costs"] = desk_json::costs(costs);
    const std::uint32_t start = desk_->calendar_day(s.period_start_day);
    m["period"] = json{{"start", start ? json(date_key_text(start)) : json(nullptr)}, {"length", +s.period_days},
                       {"days_left", desk_->remaining_days()}};
  }
  return m;
}

json desk_api::quote_event(const page_view& v) {
  std::string code;
  json refused;
  stock_handle* stock = open_stock_for(*desk_, v.code, &code, &refused);
  if (!stock) {
    refused["code"] = v.code;
    return refused;
  }
  json q = desk_json::quote(code, desk_->quote(stock, code));
  const date_stamp day = desk_->replay_moment();
  json ticks = json::array();
  for (const tick_record& t : desk_->ticks(stock, 30)) ticks.push_back(tick(t, day));
  q["ticks"] = ticks;
  return q;
}

json desk_api::bars_event(const page_view& v, page_progress* progress, bool full) {
  std::string code, why;
  json refused;
  json out{{"code", v.code}, {"period", v.period}, {"adjusted", v.adjusted}};
  stock_handle* stock = open_stock_for(*desk_, v.code, &code, &refused);
  desk::chart_series s;
  if (!stock || !desk_->chart(stock, code, v.period, v.days, v.adjusted, &s, &why)) {
    out["ok"] = false;
    out["reason"] = stock ? json(utf8(why)) : refused["reason"];
    out["full"] = true;
    out["bars"] = json::array();
    *progress = page_progress{progress->generation};
    return out;
  }
  const std::uint32_t today = s.moment.date_key();
  // The page holds the series up to the bar last sent: only what follows
  // it (and that bar again: it grows while its period runs) is new, unless
  // the replay went to another day or back.
  std::size_t from = s.shown_from;
  if (!full && progress->day == today && progress->last_bar != date_stamp{} && s.bars.back().stamp >= progress->last_bar) {
    from = s.bars.size() - 1;
    while (from > s.shown_from && s.bars[from - 1].stamp >= progress->last_bar) --from;
  } else {
    full = true;
  }
  out["ok"] = true;
  out["full"] = full;
  out["bars"] = bars(s.bars, from, v.period);
  // A whole adjusted series says how the adjustment moved each day's
  // prices, so that the page puts the prices paid onto the chart's scale.
  // The factors hold until the replay day changes, which sends the whole
  // series again.
  if (full && v.adjusted) {
    json factors = json::object();
    for (const auto& [day, factor] : desk_->price_factors(stock, std::max(v.days, 1) + 1))
      factors[date_key_text(day)] = factor;
    out["price_factors"] = factors;
  }
  out["indicator"] = nullptr;
  if (!v.indicator.empty()) {
    desk::indicator_lines lines;
    if (desk_->indicator(s, v.indicator, v.params, &lines, &why))
      out["indicator"] = indicator(v.indicator, lines, s.bars, from, v.period);
    else
      out["indicator"] = json{{"name", v.indicator}, {"reason", utf8(why)}};
  }
  progress->last_bar = s.bars.back().stamp;
  progress->day = today;
  return out;
}

json desk_api::account_event(const page_view& v) {
  const std::string why = desk_->account_refusal(desk::account_need::usable);
  if (!why.empty()) return refusal(why);
  json orders = json::array(), positions = json::array(), today = json::array();
  for (const order_record& o : desk_->pending_orders()) orders.push_back(desk_json::order(o));
  for (const desk::position_view& p : desk_->positions()) positions.push_back(position(p));
  for (const trade_record& t : desk_->todays_trades()) today.push_back(trade(t));
  json assets;
  account_settings s{};
  if (desk_->settings(&s))
    assets = json{{"ok", true}, {"total", double(desk_->total_assets()) / 100}, {"cash", double(s.cash) / 100},
                  {"available", double(s.available_cash) / 100}, {"remaining_days", desk_->remaining_days()}};
  else
    assets = refused_text(desk::not_open_text);
  json ticket = nullptr;
  desk::ticket_view t;
  std::string refused;
  if (!v.ticket_code.empty() && desk_->ticket(v.ticket_code, v.ticket_price, &t, &refused)) ticket = desk_json::ticket(t);
  json day = json::array();
  for (const desk::day_order& d : desk_->day_orders()) day.push_back(desk_json::day_order(d));
  return json{{"ok", true}, {"orders", orders}, {"positions", positions}, {"assets", assets}, {"today", today},
              {"ticket", ticket}, {"day_orders", day}};
}

json desk_api::watch_event() {
  const desk::watch_view list = desk_->watch_list();
  json codes = json::array(), rows = json::array();
  for (const desk::watch_row& r : desk_->watch_rows(list.codes)) {
    codes.push_back(r.code);
    const quote_header& h = r.quote.header;
    json row{{"code", r.code}, {"name", utf8(desk_->stock_name(r.code))}, {"quoted", r.quoted},
             {"traded", r.quoted && r.quote.traded}, {"reason", utf8(r.reason)}};
    if (r.quoted && r.quote.traded) {
      row["last"] = double(h.last.in_cents()) / 100.0;
      row["change_ratio"] = double(h.change_ratio) * 100.0;
      row["volume"] = std::int64_t(h.volume);
    }
    rows.push_back(row);
  }
  return json{{"codes", codes}, {"damage", utf8(list.damage)}, {"rows", rows}};
}

std::string desk_api::page_events(const std::string& page, unsigned kinds) {
  std::string text;
  if (desk_->modules_refusal().size()) return text;
  if (kinds & event_session) text += sse("session", session_event());
  if (kinds & event_mode) text += sse("mode", mode_event());
  if (kinds & event_clock) text += sse("clock", clock_event());
  page_view v;
  page_progress progress;
  {
    std::lock_guard<std::mutex> guard(views_lock_);
    page_entry& e = entry(page);
    v = e.view;
    progress = e.progress;
  }
  const bool signed_in = desk_->signed_in();
  if (signed_in && !v.code.empty() && desk_->run_mode() != RUN_MODE_NONE) {
    if (kinds & event_quote) text += sse("quote", quote_event(v));
    if ((kinds & event_bars) && v.chart) {
      const std::uint64_t generation = progress.generation;
      text += sse("bars", bars_event(v, &progress, false));
      std::lock_guard<std::mutex> guard(views_lock_);
      page_entry& e = entry(page);
      if (e.progress.generation == generation) e.progress = progress;  // not a newer view meanwhile
    }
  }
  if (kinds & event_account) text += sse("account", account_event(v));
  if ((kinds & event_watch) && signed_in) text += sse("watch", watch_event());
  return text;
}
