#include "gui/http_server/desk_json.h"

#include <cmath>

#include "database/trading_seconds.h"
#include "gui/text_format.h"
#include "platform/text_encoding.h"
#include "support/code_text.h"

namespace desk_json {

namespace {

double yuan(price3 p) { return double(p.in_cents()) / 100.0; }
double cents(std::int64_t c) { return double(c) / 100.0; }
json limit(const price_band& b, bool up) { return b.limited ? json(cents(up ? b.up : b.down)) : json(nullptr); }
const char* side_word(int side) { return side == ORDER_SIDE_BUY ? "buy" : "sell"; }

}  // namespace

std::string utf8(const std::string& gbk_text) { return platform::gbk_to_utf8(gbk_text); }
std::string gbk(const std::string& utf8_text) { return platform::utf8_to_gbk(utf8_text); }
json refusal(const std::string& gbk_reason) { return json{{"ok", false}, {"reason", utf8(gbk_reason)}}; }
json refused_text(const std::string& utf8_reason) { return json{{"ok", false}, {"reason", utf8_reason}}; }
json done() { return json{{"ok", true}}; }

json clock(const replay_clock_state& s, int run_mode) {
  return json{{"moment", moment_text(s.moment)}, {"date", date_text(s.moment)}, {"seconds", +s.trading_seconds},
              {"playing", s.playing != 0}, {"speed", +s.speed}, {"day_ended", s.day_ended != 0},
              {"days_started", +s.days_started}, {"run_mode", run_mode}};
}

json quote(const std::string& code, const desk::quote_view& v) {
  const quote_header& h = v.header;
  json asks = json::array(), bids = json::array();
  for (int i = 0; i < 5; ++i) {
    asks.push_back({{"price", yuan(v.book.tick.asks[i].price)}, {"volume", std::int64_t(v.book.tick.asks[i].volume)}});
    bids.push_back({{"price", yuan(v.book.tick.bids[i].price)}, {"volume", std::int64_t(v.book.tick.bids[i].volume)}});
  }
  return json{{"ok", true}, {"code", code}, {"traded", v.traded}, {"time", +h.time}, {"last", yuan(h.last)},
              {"open", yuan(h.open)}, {"high", yuan(h.high)}, {"low", yuan(h.low)},
              {"previous_close", yuan(h.previous_close)}, {"change", cents(h.change)},
              {"change_ratio", double(h.change_ratio) * 100.0}, {"volume", std::int64_t(h.volume)},
              {"amount", double(h.amount) / 10000.0}, {"turnover", double(h.turnover)},
              {"volume_ratio", double(h.volume_ratio)}, {"outer_volume", std::int64_t(h.outer_volume)},
              {"inner_volume", std::int64_t(h.inner_volume)}, {"ticks_so_far", std::int64_t(h.ticks_so_far)},
              {"limit_up", limit(v.band, true)}, {"limit_down", limit(v.band, false)}, {"asks", asks}, {"bids", bids},
              {"index", v.index}, {"synthesized", v.synthesized}};
}

json tick(const tick_record& t, const date_stamp& day) {
  const char d = t.direction == 'B' || t.direction == 'b' ? 'B' : t.direction == 'S' || t.direction == 's' ? 'S' : '-';
  return json{{"time", time_text(with_trading_time(day.date_only(), t.time))}, {"price", yuan(t.price)},
              {"volume", std::int64_t(t.volume)}, {"side", std::string(1, d)}};
}

json bar(const chart_bar& b, int period) {
  return json{{"time", period >= PERIOD_DAY ? date_text(b.stamp) : moment_text(b.stamp)},
              {"open", yuan(b.open)}, {"high", yuan(b.high)}, {"low", yuan(b.low)}, {"close", yuan(b.close)},
              {"volume", std::int64_t(b.volume)}, {"amount", double(b.amount) / 10000.0}};
}

json bars(const std::vector<chart_bar>& list, std::size_t from, int period) {
  json out = json::array();
  for (std::size_t i = from; i < list.size(); ++i) out.push_back(bar(list[i], period));
  return out;
}

json indicator(const std::string& name, const desk::indicator_lines& lines, const std::vector<chart_bar>& bars,
               std::size_t from, int period) {
  json times = json::array(), out = json::object();
  for (std::size_t i = from; i < bars.size(); ++i)
    times.push_back(period >= PERIOD_DAY ? date_text(bars[i].stamp) : moment_text(bars[i].stamp));
  for (const auto& [title, values] : lines.lines) {
    json v = json::array();
    for (std::size_t i = from; i < values.size(); ++i) v.push_back(std::isfinite(values[i]) ? json(values[i]) : json(nullptr));
    out[title] = v;
  }
  return json{{"name", name}, {"params", lines.params}, {"times", times}, {"lines", out}};
}

json trade(const trade_record& t) {
  return json{{"code", code_text(t.code)}, {"side", side_word(t.side)}, {"price", yuan(t.fill_price)},
              {"volume", std::int64_t(t.volume)}, {"amount", cents(t.amount)}, {"commission", cents(t.commission)},
              {"stamp_tax", cents(t.stamp_tax)}, {"filled_at", moment_text(t.filled_at)}};
}

json order(const order_record& o) {
  return json{{"code", code_text(o.code)}, {"side", side_word(o.side)}, {"price", yuan(o.limit)},
              {"volume", std::int64_t(o.volume)}, {"placed_at", moment_text(o.placed_at)}};
}

json position(const desk::position_view& p) {
  const position_record& r = p.record;
  // The cost with fees per share to 0.001 yuan, rounded half away from 0.
  const std::int64_t shares = r.total_volume > 0 ? r.total_volume : 1;
  const std::int64_t mills = p.cost_with_fees * 10;  // tenths of a cent
  const std::int64_t per = (mills >= 0 ? mills + shares / 2 : mills - shares / 2) / shares;
  return json{{"code", code_text(r.code)}, {"volume", std::int64_t(r.total_volume)},
              {"sellable", std::int64_t(r.available_volume)}, {"cost", yuan(r.avg_price)}, {"price", yuan(p.now)},
              {"value", cents(p.now.in_cents() * std::int64_t(r.total_volume))},
              {"cost_with_fees", double(per) / 1000}, {"spent", cents(p.cost_with_fees)},
              {"break_even", p.break_even >= 0 ? json(cents(p.break_even)) : json(nullptr)}};
}

json day_order(const desk::day_order& d) {
  json o = order(d.order);
  o["number"] = d.number;
  if (d.order.placed_at == date_stamp{}) {  // known from its fill only: its moment and limit are not
    o["placed_at"] = nullptr;
    o["price"] = nullptr;
  }
  o["status"] = d.status == desk::order_status::pending   ? "pending"
                : d.status == desk::order_status::filled ? "filled"
                                                         : "cancelled";
  o["status_text"] = utf8(desk::status_text(d.status));
  const bool filled = d.status == desk::order_status::filled;
  o["fill_price"] = filled ? json(yuan(d.fill_price)) : json(nullptr);
  o["filled_at"] = filled ? json(moment_text(d.filled_at)) : json(nullptr);
  return o;
}

json settings(const account_settings& s) {
  return json{{"commission", +s.commission_rate}, {"stamp_tax", +s.stamp_tax_rate},
              {"sell_only", +s.stamp_tax_sell_only}, {"t1", int(s.t_plus_one)}, {"period_days", +s.period_days}};
}

json costs(const cost_settings& c) {
  return json{{"min_commission", +c.min_commission}, {"transfer_fee", +c.transfer_fee_rate},
              {"fees_by_date", int(c.fees_by_date)}};
}

json ticket(const desk::ticket_view& t) {
  return json{{"code", t.code}, {"price", yuan(t.price)}, {"buyable", t.buyable}, {"held", t.held},
              {"sellable", t.sellable}, {"sell_all", t.sell_all}, {"limit_up", limit(t.band, true)},
              {"limit_down", limit(t.band, false)}};
}

json review(const desk::review_view& v, const std::vector<std::string>& lines) {
  json text = json::array();
  for (const std::string& l : lines) text.push_back(utf8(l));
  json points = json::array(), trades = json::array();
  for (const review_point& p : v.points) points.push_back({{"date", date_key_text(p.date_key)}, {"assets", cents(p.assets)}});
  for (const trade_record& t : v.trades) trades.push_back(trade(t));
  const review_result& r = v.figures;
  auto opt = [](const std::optional<double>& x) { return x ? json(*x) : json(nullptr); };
  return json{{"ok", true}, {"lines", text}, {"first_day", date_key_text(v.first_day)},
              {"last_day", date_key_text(v.last_day)}, {"total_return", r.total_return},
              {"annual_return", opt(r.annual_return)}, {"max_drawdown", r.max_drawdown},
              {"volatility", opt(r.volatility)}, {"sharpe", opt(r.sharpe)}, {"round_trips", r.round_trips},
              {"win_rate", opt(r.win_rate)}, {"trades", r.trades}, {"commission", cents(r.commission)},
              {"stamp_tax", cents(r.stamp_tax)}, {"transfer_fee", cents(r.transfer_fee)}, {"turnover", r.turnover}, {"index_return", opt(r.index_return)},
              {"start_assets", cents(v.start_assets)},
              {"start_day", v.start_day ? json(date_key_text(v.start_day)) : json(nullptr)},
              {"points", points}, {"trade_list", trades}};
}

}  // namespace desk_json
