#include "gui/http_server/desk_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/account_settings.h"
#include "database/account_state.h"
#include "database/book_block.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/database_interface.h"
#include "database/fund_point.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "database/quote_header.h"
#include "database/tick_record.h"
#include "database/trade_record.h"
#include "database/trading_calendar.h"
#include "database/trading_seconds.h"
#include "formula/formula_interface.h"
#include "gui/desk/desk.h"
#include "gui/http_server/strict_input.h"
#include "platform/text_encoding.h"
#include "schedule/replay_clock_state.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "signin/user_info.h"
#include "support/code_text.h"

using json = nlohmann::json;

namespace {


std::string utf8(const std::string& gbk) { return platform::gbk_to_utf8(gbk); }
std::string gbk(const std::string& text) { return platform::utf8_to_gbk(text); }

double yuan(price3 p) { return double(p.in_cents()) / 100.0; }

std::string two(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", v);
  return text;
}
std::string date_text(const date_stamp& d) { return std::to_string(d.year()) + "-" + two(d.month()) + "-" + two(d.day()); }
std::string moment_text(const date_stamp& d) {
  return date_text(d) + " " + two(d.hour()) + ":" + two(d.minute()) + ":" + two(d.second());
}

// "2010-01-05" -> a date stamp; false when it is not such a date.
bool parse_date(const std::string& text, date_stamp* out) {
  unsigned y = 0, m = 0, d = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &rest) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  *out = date_stamp::make(y, m, d);
  return true;
}

// "10:30" or "10:30:15" -> trading seconds; false outside the session.
bool parse_time(const std::string& text, int* out) {
  unsigned h = 0, m = 0, s = 0;
  char rest = 0;
  const int n = std::sscanf(text.c_str(), "%2u:%2u:%2u%c", &h, &m, &s, &rest);
  if ((n != 2 && n != 3) || m > 59 || s > 59) return false;
  const unsigned c = h * 3600 + m * 60 + s;
  const bool morning = c >= 9 * 3600 + 30 * 60 && c <= 11 * 3600 + 30 * 60;
  const bool afternoon = c >= 13 * 3600 && c <= 15 * 3600;
  if (!morning && !afternoon) return false;
  *out = trading_seconds_of(h, m, s);
  return true;
}

bool plain_code(const std::string& code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

json refusal(const std::string& reason) { return json{{"ok", false}, {"reason", reason}}; }

// A buffer the database answered, given back when it goes.
template <typename T>
struct db_buffer {
  database_interface* db;
  T* data;
  ~db_buffer() { db->release_buffer(data); }
};

json clock_json(const replay_clock_state& s, int run_mode) {
  return json{{"moment", moment_text(s.moment)}, {"date", date_text(s.moment)},
              {"seconds", +s.trading_seconds}, {"playing", s.playing != 0},
              {"speed", +s.speed}, {"day_ended", s.day_ended != 0},
              {"days_started", +s.days_started}, {"run_mode", run_mode}};
}

}  // namespace

std::string desk_api::trade_json(const trade_record& t) {
  return json{{"code", code_text(t.code)}, {"side", t.side == ORDER_SIDE_BUY ? "buy" : "sell"},
              {"price", yuan(t.fill_price)}, {"volume", std::int64_t(t.volume)},
              {"amount", double(t.amount) / 100}, {"commission", double(t.commission) / 100},
              {"stamp_tax", double(t.stamp_tax) / 100}, {"filled_at", moment_text(t.filled_at)}}
      .dump();
}

std::string desk_api::handle(const std::string& name, const std::string& body, int* status) {
  std::lock_guard<std::mutex> guard(lock_);
  try {
    return dispatch(name, body);
  } catch (const json::exception&) {
    *status = 400;
    return refusal("请求无效").dump();
  }
}

std::string desk_api::dispatch(const std::string& name, const std::string& body) {
  const json in = body.empty() ? json::object() : json::parse(body);
  if (const std::string why = strict_input_refusal(in); !why.empty()) return refusal(why).dump();
  auto* db = static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
  auto* clock = static_cast<schedule_interface*>(host_->get_module(MODULE_SCHEDULE));
  auto* sign = static_cast<signin*>(host_->get_module(MODULE_SIGNIN));
  if (!db || !clock || !sign) return refusal("模块不可用").dump();

  user_info info{};
  const bool signed_in = sign->get_user_info(&info) == 0;
  const std::string user(info.user_name, strnlen(info.user_name, sizeof info.user_name));
  replay_clock_state cs{};
  clock->get_state(&cs);
  const int mode = db->get_run_mode();

  auto stock_of = [&](const std::string& code, std::string* why) -> stock_handle* {
    if (!plain_code(code)) {
      *why = "股票代码无效";
      return nullptr;
    }
    if (mode == RUN_MODE_NONE) {
      *why = "请先选择复盘日或进入交易模式";
      return nullptr;
    }
    if (db->is_day_unavailable(cs.moment, code.c_str())) {
      *why = code + " 在 " + date_text(cs.moment) + " 没有数据 (尚未上市或停牌)";
      return nullptr;
    }
    stock_handle* stock = db->get_stock_handle(code.c_str());
    if (stock) clock->ensure_stock_loaded(stock);
    if (!stock || db->get_handle_state(stock) == HANDLE_NO_STOCK_DATA) {
      *why = code + " 没有数据";
      return nullptr;
    }
    return stock;
  };

  if (name == "state") {
    return json{{"ok", true}, {"signed_in", signed_in}, {"user", utf8(user)}, {"run_mode", mode},
                {"clock", clock_json(cs, mode)}, {"remaining_days", mode == RUN_MODE_TRADING ? db->get_remaining_days() : 0},
                {"watched", watched_}}
        .dump();
  }
  if (name == "login") {
    const std::string u = gbk(in.value("user", "")), p = gbk(in.value("password", ""));
    char digest[33] = {};
    const unsigned length = sign->md5_hex(p.c_str(), digest, 32);
    digest[length < 32 ? length : 32] = '\0';
    if (!sign->login(u.c_str(), digest)) return refusal("登录失败: 用户名或密码不对, 或服务器不可用").dump();
    return json{{"ok", true}}.dump();
  }
  if (!signed_in) return refusal("请先登录").dump();

  if (name == "pool") {
    json list = json::array();
    const int count = sign->get_stock_pool(nullptr, 0);
    if (count > 0) {
      std::vector<stock_entry> entries(static_cast<std::size_t>(count));
      const int got = sign->get_stock_pool(entries.data(), unsigned(count));
      for (int i = 0; i < got; ++i) {
        const stock_entry& e = entries[std::size_t(i)];
        list.push_back({{"code", std::string(e.code, strnlen(e.code, sizeof e.code))},
                        {"name", utf8(std::string(e.name, strnlen(e.name, sizeof e.name)))}});
      }
    }
    return json{{"ok", true}, {"stocks", list}}.dump();
  }
  if (name == "calendar") {
    const int year = in.value("year", 0), month = in.value("month", 0);
    int count = 0;
    int* values = db->list_calendar_dates(int(unsigned(year) << 16 | unsigned(month) << 8), &count);
    json list = json::array();
    for (int i = 0; values && i < count; ++i) list.push_back(values[i]);
    db->release_calendar_buffer(values);
    return json{{"ok", true}, {"values", list}}.dump();
  }
  if (name == "replay") {
    date_stamp day{};
    if (!parse_date(in.value("date", ""), &day)) return refusal("日期无效").dump();
    if (clock->enter_run_mode(1, &day) < 0) return refusal("不能进入自由复盘").dump();
    return json{{"ok", true}}.dump();
  }
  if (name == "trade") {
    date_stamp day{};
    const int result = clock->enter_run_mode(2, &day);
    if (result < 0) return refusal("不能进入交易模式").dump();
    return json{{"ok", true}, {"remaining_days", db->get_remaining_days()}}.dump();
  }
  if (name == "play") {
    int until = 0;
    const std::string t = in.value("until", "");
    if (!t.empty() && !parse_time(t, &until)) return refusal("时间无效").dump();
    const bool started = t.empty() ? clock->play() : clock->play_until(until);
    if (!started) return refusal(cs.day_ended ? "当天复盘已结束, 请重新选择复盘日" : "不能播放").dump();
    return json{{"ok", true}}.dump();
  }
  if (name == "pause") {
    clock->pause();
    return json{{"ok", true}}.dump();
  }
  if (name == "speed") {
    if (!clock->set_speed(in.value("value", -1))) return refusal("速度无效").dump();
    return json{{"ok", true}}.dump();
  }
  if (name == "seek") {
    int t = 0;
    if (in.contains("seconds")) t = in.value("seconds", -1);
    else if (!parse_time(in.value("time", ""), &t)) return refusal("时间无效").dump();
    if (!clock->seek(t)) return refusal(mode == RUN_MODE_TRADING ? "交易模式下不能回到更早的时间" : "不能跳到这一时间").dump();
    return json{{"ok", true}}.dump();
  }
  if (name == "next") {
    std::string why;
    stock_handle* stock = stock_of(in.value("code", ""), &why);
    if (!stock) return refusal(why).dump();
    if (clock->step_to_next_trade(stock) < 0) return refusal("今天没有更多成交").dump();
    return json{{"ok", true}}.dump();
  }
  if (name == "quote") {
    const std::string code = in.value("code", "");
    std::string why;
    stock_handle* stock = stock_of(code, &why);
    if (!stock) return refusal(why).dump();
    watched_ = code;
    last_quote_.clear();
    book_block book{};
    quote_header h{};
    db->get_quote(stock, &book, &h);
    const std::int64_t previous = h.previous_close.in_cents();
    const price_band band = desk_->band_today(stock, code);
    json asks = json::array(), bids = json::array();
    for (int i = 0; i < 5; ++i) {
      asks.push_back({{"price", yuan(book.tick.asks[i].price)}, {"volume", std::int64_t(book.tick.asks[i].volume)}});
      bids.push_back({{"price", yuan(book.tick.bids[i].price)}, {"volume", std::int64_t(book.tick.bids[i].volume)}});
    }
    return json{{"ok", true}, {"code", code}, {"time", +h.time},
                {"last", yuan(h.last)}, {"open", yuan(h.open)}, {"high", yuan(h.high)}, {"low", yuan(h.low)},
                {"previous_close", double(previous) / 100.0}, {"change", double(h.change) / 100.0},
                {"change_ratio", double(h.change_ratio) * 100.0}, {"volume", std::int64_t(h.volume)},
                {"amount", double(h.amount) / 10000.0}, {"turnover", double(h.turnover)},
                {"volume_ratio", double(h.volume_ratio)}, {"outer_volume", std::int64_t(h.outer_volume)},
                {"inner_volume", std::int64_t(h.inner_volume)},
                {"limit_up", band.limited ? json(double(band.up) / 100.0) : json(nullptr)},
                {"limit_down", band.limited ? json(double(band.down) / 100.0) : json(nullptr)},
                {"asks", asks}, {"bids", bids}}
        .dump();
  }
  if (name == "ticks") {
    std::string why;
    stock_handle* stock = stock_of(in.value("code", ""), &why);
    if (!stock) return refusal(why).dump();
    int count = 0;
    db_buffer<tick_record> ticks{db, db->get_ticks_until(stock, cs.moment, &count)};
    const int want = std::max(1, std::min(in.value("count", 20), 500));
    json list = json::array();
    for (int i = std::max(0, count - want); ticks.data && i < count; ++i) {
      const tick_record& t = ticks.data[i];
      date_stamp at = with_trading_time(cs.moment.date_only(), t.time);
      list.push_back({{"time", moment_text(at).substr(11)}, {"price", yuan(t.price)},
                      {"volume", std::int64_t(t.volume)}, {"side", std::string(1, char(t.direction))}});
    }
    return json{{"ok", true}, {"ticks", list}}.dump();
  }
  if (name == "bars") {
    const std::string code = in.value("code", "");
    std::string why;
    stock_handle* stock = stock_of(code, &why);
    if (!stock) return refusal(why).dump();
    const int period = in.value("period", 1);
    if (period < 0 || period > 6) return refusal("周期无效").dump();
    trading_calendar* calendar = db->get_calendar();
    const bool adjusted = in.value("adjusted", true);
    const int saved = calendar ? calendar->get_price_adjustment() : 1;
    if (calendar) calendar->set_price_adjustment(adjusted ? 1 : 0);
    // Near the calendar's start fewer days exist than asked for: ask for
    // fewer until some come.
    chart_info ci{};
    db_buffer<chart_bar> bars{db, nullptr};
    for (int days = std::max(0, in.value("count", 0));; days = days > 2 ? days / 2 : days - 1) {
      ci = chart_info{};
      bars.data = db->get_chart_bars(stock, period, cs.moment, days, &ci);
      if ((bars.data && ci.count > 0) || days <= 0) break;
      db->release_buffer(bars.data);
      bars.data = nullptr;
    }
    if (calendar) calendar->set_price_adjustment(saved);
    json list = json::array();
    for (int i = 0; bars.data && i < ci.count; ++i) {
      const chart_bar& b = bars.data[i];
      list.push_back({{"time", period >= 5 ? date_text(b.stamp) : moment_text(b.stamp)},
                      {"open", yuan(b.open)}, {"high", yuan(b.high)}, {"low", yuan(b.low)},
                      {"close", yuan(b.close)}, {"volume", std::int64_t(b.volume)}, {"amount", double(b.amount) / 10000.0}});
    }
    return json{{"ok", true}, {"code", code}, {"period", period}, {"bars", list}}.dump();
  }
  if (name == "indicator") {
    // An indicator over the bars of a chart, computed from a start well
    // before the first bar shown (250 bars more, or 5 more days of
    // intraday bars), so that its values do not depend on the window.
    const std::string code = in.value("code", "");
    std::string why;
    stock_handle* stock = stock_of(code, &why);
    if (!stock) return refusal(why).dump();
    auto* formula = static_cast<formula_interface*>(host_->get_module(MODULE_FORMULA));
    if (!formula) return refusal("指标模块不可用").dump();
    const int period = in.value("period", 1);
    if (period < 0 || period > 6) return refusal("周期无效").dump();
    const int count = std::max(0, in.value("count", 0));
    const int warm = period >= 5 ? (count > 0 ? count : 120) + 250 : (count > 0 ? count : 1) + 5;
    trading_calendar* calendar = db->get_calendar();
    const int saved = calendar ? calendar->get_price_adjustment() : 1;
    if (calendar) calendar->set_price_adjustment(in.value("adjusted", true) ? 1 : 0);
    chart_info ci{};
    db_buffer<chart_bar> bars{db, db->get_chart_bars(stock, period, cs.moment, warm, &ci)};
    if (calendar) calendar->set_price_adjustment(saved);
    const int n = bars.data ? ci.count : 0;
    if (n <= 0) return refusal("没有数据").dump();
    const std::string which = in.value("name", "");
    std::vector<int> p;
    for (const json& v : in.value("params", json::array())) p.push_back(v.is_number() ? int(v.get<double>()) : 0);
    std::vector<double> f;
    for (const json& v : in.value("params", json::array())) f.push_back(v.is_number() ? v.get<double>() : 0);
    auto param = [&](std::size_t i, int fallback) { return i < p.size() ? p[i] : fallback; };
    auto real = [&](std::size_t i, double fallback) { return i < f.size() ? f[i] : fallback; };
    std::vector<std::pair<std::string, std::vector<double>>> lines;
    auto line = [&](const char* title) { lines.emplace_back(title, std::vector<double>(std::size_t(n))); };
    int done = 0;
    if (which == "MACD") {
      line("DIF"), line("DEA"), line("MACD");
      done = formula->macd(bars.data, n, param(0, 12), param(1, 26), param(2, 9), lines[0].second.data(),
                           lines[1].second.data(), lines[2].second.data());
    } else if (which == "KDJ") {
      line("K"), line("D"), line("J");
      done = formula->kdj(bars.data, n, param(0, 9), param(1, 3), param(2, 3), lines[0].second.data(),
                          lines[1].second.data(), lines[2].second.data());
    } else if (which == "RSI") {
      const int ps[3] = {param(0, 6), param(1, 12), param(2, 24)};
      for (int k = 0; k < 3; ++k) line(k == 0 ? "RSI1" : k == 1 ? "RSI2" : "RSI3");
      done = 1;
      for (int k = 0; k < 3; ++k) done &= formula->rsi(bars.data, n, ps[k], lines[std::size_t(k)].second.data()) == n;
      done = done ? n : 0;
    } else if (which == "BOLL") {
      line("MID"), line("UPPER"), line("LOWER");
      done = formula->boll(bars.data, n, param(0, 20), real(1, 2.0), lines[0].second.data(), lines[1].second.data(),
                           lines[2].second.data());
    } else if (which == "OBV") {
      line("OBV");
      done = formula->obv(bars.data, n, lines[0].second.data());
    } else if (which == "DMI") {
      line("PDI"), line("MDI"), line("ADX"), line("ADXR");
      done = formula->dmi(bars.data, n, param(0, 14), param(1, 6), lines[0].second.data(), lines[1].second.data(),
                          lines[2].second.data(), lines[3].second.data());
    } else if (which == "WR") {
      line("WR1"), line("WR2");
      done = formula->williams_r(bars.data, n, param(0, 10), lines[0].second.data()) == n &&
                     formula->williams_r(bars.data, n, param(1, 6), lines[1].second.data()) == n
                 ? n
                 : 0;
    } else if (which == "CCI") {
      line("CCI");
      done = formula->cci(bars.data, n, param(0, 14), lines[0].second.data());
    } else if (which == "BIAS") {
      const int ps[3] = {param(0, 6), param(1, 12), param(2, 24)};
      for (int k = 0; k < 3; ++k) line(k == 0 ? "BIAS1" : k == 1 ? "BIAS2" : "BIAS3");
      done = 1;
      for (int k = 0; k < 3; ++k) done &= formula->bias(bars.data, n, ps[k], lines[std::size_t(k)].second.data()) == n;
      done = done ? n : 0;
    } else if (which == "SAR") {
      line("SAR");
      done = formula->sar(bars.data, n, real(0, 0.02), real(1, 0.2), lines[0].second.data());
    } else {
      return refusal("没有这个指标").dump();
    }
    if (done != n) return refusal("参数无效").dump();
    json times = json::array(), out = json::object();
    for (int i = 0; i < n; ++i)
      times.push_back(period >= 5 ? date_text(bars.data[i].stamp) : moment_text(bars.data[i].stamp));
    for (const auto& [title, values] : lines) {
      json v = json::array();
      for (double x : values) v.push_back(std::isfinite(x) ? json(x) : json(nullptr));
      out[title] = v;
    }
    return json{{"ok", true}, {"name", which}, {"times", times}, {"lines", out}}.dump();
  }
  if (name == "order") {
    if (mode != RUN_MODE_TRADING) return refusal("请先进入交易模式").dump();
    const std::string code = in.value("code", "");
    const std::string side = in.value("side", "");
    const double price = in.value("price", 0.0);
    const std::int64_t volume = in.value("volume", std::int64_t(0));
    if (!plain_code(code)) return refusal("股票代码无效").dump();
    if (side != "buy" && side != "sell") return refusal("买卖方向无效").dump();
    const std::int64_t cents = std::llround(price * 100);
    if (cents <= 0 || cents > 6553599) return refusal("价格无效").dump();
    if (std::fabs(price * 100 - double(cents)) > 1e-6) return refusal("价格须是 0.01 元的整数倍").dump();
    if (volume <= 0 || volume > INT32_MAX) return refusal("数量无效").dump();
    // The exchange's rules and the account's refusals, each with its reason,
    // are the desk's.
    order_record placed{};
    const desk_result r = desk_->place_order(code, side == "buy" ? ORDER_SIDE_BUY : ORDER_SIDE_SELL,
                                             price3::from_cents(cents), std::int32_t(volume), &placed);
    if (!r.ok) return refusal(utf8(r.reason)).dump();
    return json{{"ok", true}, {"placed_at", moment_text(placed.placed_at)}}.dump();
  }
  if (name == "ticket") {
    // What the order ticket offers: the largest buy at a price (whole lots
    // of 100, fees included) and the shares sellable now.
    const std::string code = in.value("code", "");
    const std::int64_t cents = std::llround(in.value("price", 0.0) * 100);
    desk::ticket_view view;
    std::string why;
    if (!desk_->ticket(code, price3::from_cents(std::max<std::int64_t>(0, cents)), &view, &why))
      return refusal(utf8(why)).dump();
    return json{{"ok", true}, {"buyable", view.buyable}, {"sellable", view.sellable}, {"sell_all", view.sell_all},
                {"limit_up", view.band.limited ? json(double(view.band.up) / 100.0) : json(nullptr)},
                {"limit_down", view.band.limited ? json(double(view.band.down) / 100.0) : json(nullptr)}}
        .dump();
  }
  if (name == "orders" || name == "cancel") {
    int count = 0;
    db_buffer<order_record> orders{db, db->get_pending_orders(&count)};
    json list = json::array();
    const std::string wanted = in.value("placed_at", "");
    const order_record* target = nullptr;
    for (int i = 0; orders.data && i < count; ++i) {
      const order_record& o = orders.data[i];
      const std::string at = moment_text(o.placed_at);
      if (name == "cancel" && at != wanted) continue;
      if (!target) target = &o;
      list.push_back({{"code", code_text(o.code)}, {"side", o.side == ORDER_SIDE_BUY ? "buy" : "sell"},
                      {"price", yuan(o.limit)}, {"volume", std::int64_t(o.volume)}, {"placed_at", at}});
    }
    if (name == "orders") return json{{"ok", true}, {"orders", list}}.dump();
    if (!target) return refusal("没有这笔委托").dump();
    // A cancellation takes every order of that second: the page asks first.
    if (list.size() > 1 && !in.value("confirm", false))
      return json{{"ok", false}, {"confirm", true}, {"taken", list},
                  {"reason", "同一秒委托的 " + std::to_string(list.size()) + " 笔将一起撤销"}}
          .dump();
    const int number = int(target - orders.data) + 1;
    std::vector<order_record> taken;
    const desk_result r = desk_->cancel_order(number, [](const std::vector<std::string>&) { return true; }, &taken);
    if (!r.ok) return refusal(utf8(r.reason)).dump();
    return json{{"ok", true}, {"taken", list}}.dump();
  }
  if (name == "positions") {
    int count = 0;
    db_buffer<position_record> positions{db, db->get_positions(&count)};
    json list = json::array();
    for (int i = 0; positions.data && i < count; ++i) {
      const position_record& p = positions.data[i];
      const price3 now = db->get_price_now(p.code);
      list.push_back({{"code", code_text(p.code)}, {"volume", std::int64_t(p.total_volume)},
                      {"sellable", std::int64_t(p.available_volume)}, {"cost", yuan(p.avg_price)},
                      {"price", yuan(now)}, {"value", double(now.in_cents() * std::int64_t(p.total_volume)) / 100}});
    }
    return json{{"ok", true}, {"positions", list}}.dump();
  }
  if (name == "history") {
    int count = 0;
    db_buffer<trade_record> trades{db, db->get_trade_history(0, 0xffffffffu, &count)};
    json list = json::array();
    for (int i = 0; trades.data && i < count; ++i) {
      list.push_back(json::parse(trade_json(trades.data[i])));
    }
    return json{{"ok", true}, {"trades", list}}.dump();
  }
  if (name == "assets") {
    account_settings s{};
    if (db->get_settings(&s) != 1) return refusal("尚未打开账户 (请先进入交易模式)").dump();
    return json{{"ok", true}, {"total", double(db->get_total_assets()) / 100}, {"cash", double(s.cash) / 100},
                {"available", double(s.available_cash) / 100}, {"remaining_days", db->get_remaining_days()}}
        .dump();
  }
  if (name == "funds") {
    json list = json::array(), dates = json::array();
    for (const desk::dated_point& p : desk_->dated_fund_curve()) {
      list.push_back(double(p.assets) / 100);
      dates.push_back(p.date_key ? json(date_text(date_stamp::make(p.date_key >> 16, p.date_key >> 8 & 0xff,
                                                                    p.date_key & 0xff)))
                                 : json(nullptr));
    }
    return json{{"ok", true}, {"points", list}, {"dates", dates}}.dump();
  }
  if (name == "settings") {
    account_settings st{};
    if (db->get_settings(&st) != 1) return refusal("尚未打开账户 (请先进入交易模式)").dump();
    return json{{"ok", true}, {"commission", +st.commission_rate}, {"stamp_tax", +st.stamp_tax_rate},
                {"sell_only", +st.stamp_tax_sell_only}, {"t1", int(st.t_plus_one)}, {"period_days", +st.period_days}}
        .dump();
  }
  if (name == "set") {
    std::string notice;
    const desk_result r = desk_->set_setting(in.value("key", ""), in.value("value", -1), &notice);
    if (!r.ok) return refusal(utf8(r.reason)).dump();
    return json{{"ok", true}, {"notice", utf8(notice)}}.dump();
  }
  if (name == "reset") {
    const bool confirmed = in.value("confirm", false);
    const desk_result r = desk_->reset([confirmed](const std::vector<std::string>&) { return confirmed; });
    if (!r.ok) return refusal(utf8(r.reason)).dump();
    return json{{"ok", true}}.dump();
  }
  if (name == "review") {
    const bool whole = in.value("whole", false);
    desk::review_view v;
    std::string why;
    if (!desk_->review(whole, &v, &why)) return refusal(utf8(why)).dump();
    json lines = json::array();
    for (const std::string& l : desk_->review_lines(v, whole)) lines.push_back(utf8(l));
    const review_result& r = v.figures;
    auto opt = [](const std::optional<double>& x) { return x ? json(*x) : json(nullptr); };
    return json{{"ok", true}, {"lines", lines}, {"total_return", r.total_return}, {"annual_return", opt(r.annual_return)},
                {"max_drawdown", r.max_drawdown}, {"volatility", opt(r.volatility)}, {"sharpe", opt(r.sharpe)},
                {"round_trips", r.round_trips}, {"win_rate", opt(r.win_rate)}, {"trades", r.trades},
                {"commission", double(r.commission) / 100}, {"stamp_tax", double(r.stamp_tax) / 100},
                {"turnover", r.turnover}, {"index_return", opt(r.index_return)}}
        .dump();
  }
  return refusal("没有这个命令").dump();
}

void desk_api::publish_changes(event_hub& hub) {
  std::string watched;
  json clock_event, quote_event, account_event;
  bool new_day = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto* db = static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
    auto* clock = static_cast<schedule_interface*>(host_->get_module(MODULE_SCHEDULE));
    if (!db || !clock) return;
    replay_clock_state cs{};
    if (!clock->get_state(&cs)) return;
    const int mode = db->get_run_mode();
    const std::string c = clock_json(cs, mode).dump();
    if (c != last_clock_) {
      last_clock_ = c;
      clock_event = json::parse(c);
    }
    if (cs.days_started != days_started_) {
      new_day = days_started_ != 0;
      days_started_ = cs.days_started;
    }
    watched = watched_;
  }
  if (!clock_event.is_null()) hub.publish("clock", clock_event.dump(), true);
  if (new_day) hub.publish("day", clock_event.is_null() ? "{}" : clock_event.dump(), false);
  if (!watched.empty()) {
    int status = 200;
    const std::string q = handle("quote", json{{"code", watched}}.dump(), &status);
    std::lock_guard<std::mutex> guard(lock_);
    if (q != last_quote_) {
      last_quote_ = q;
      quote_event = json::parse(q);
    }
  }
  if (!quote_event.is_null() && quote_event.value("ok", false)) hub.publish("quote", quote_event.dump(), true);
  // The account and its trades are read again only when the replay moved
  // or a second passed (an order placed from the console), not on every
  // look of the publisher.
  const std::uint64_t now_ms = std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch()).count());
  const bool account_due = !clock_event.is_null() || now_ms - account_read_ms_ >= 1000;
  if (!account_due) return;
  account_read_ms_ = now_ms;
  int status = 200;
  const json orders = json::parse(handle("orders", "{}", &status));
  const json positions = json::parse(handle("positions", "{}", &status));
  const json assets = json::parse(handle("assets", "{}", &status));
  auto* db = static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
  if (!db) return;
  // Whose history it is: the first read of an account's history is where its
  // announcements start, not a list of new fills. The account's state is
  // asked before the history is read, so that a history read before the
  // account was bound never counts as that account's.
  const int state = db->get_account_state(nullptr, 0);
  auto* sign = static_cast<signin*>(host_->get_module(MODULE_SIGNIN));
  user_info info{};
  const std::string owner =
      (state == ACCOUNT_CLOSED || state == ACCOUNT_OPEN) && sign && sign->get_user_info(&info) == 0
          ? std::string(info.user_name, strnlen(info.user_name, sizeof info.user_name))
          : std::string();
  int trade_count = 0;
  db_buffer<trade_record> trades{db, db->get_trade_history(0, 0xffffffffu, &trade_count)};
  const json account = {{"orders", orders.value("orders", json::array())},
                        {"positions", positions.value("positions", json::array())},
                        {"assets", assets}};
  std::vector<std::string> fills;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string a = account.dump();
    if (a != last_account_) {
      last_account_ = a;
      account_event = account;
    }
    // Only the trades after those already seen become fill events.
    const std::size_t count = trades.data ? std::size_t(trade_count) : 0;
    if (owner != trades_owner_) {
      trades_owner_ = owner;
      trades_known_ = false;
    }
    if (trades_known_)
      for (std::size_t i = trades_seen_; i < count; ++i) {
        json fill = json::parse(trade_json(trades.data[i]));
        fill["seq"] = i;
        fills.push_back(fill.dump());
      }
    trades_seen_ = count;
    trades_known_ = true;
  }
  if (!account_event.is_null()) hub.publish("account", account_event.dump(), true);
  for (const std::string& f : fills) hub.publish("fill", f, false);
}
