// End to end, the two front ends of one desk: the console (the product's
// standard input and output) and pages (the browser desk over HTTP on
// loopback, each with its own page id).
//
// - Every command of the page's command table, beside the console's
//   command over the same desk use case at the same moment: the answers
//   agree (a table; a command added to the page's table without a row here
//   fails the test).
// - The console and two pages drawing one stock, each with its own price
//   adjustment, while the day's start sells the stock on its ex-rights day:
//   each gets its own bars, and the sale its unadjusted close.
// - A fill, a day's end and a period's end made at the console reach a
//   page as events that carry their data; the page asks nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/account_settings.h"
#include "database/day_date.h"
#include "gui/http_server/desk_commands.h"
#include "gui/tests/live_product.h"
#include "gui/tests/product_world.h"
#include "support/packed_file.h"
#include "support/st_days.h"
#include "tests/test_support/utf8.h"

namespace {

using json = nlohmann::json;
using test_support::utf8;
using desk_test::live_product;

// One page of the browser desk: its calls carry its own page id.
class page_client {
 public:
  page_client(const std::string& address, std::string id) : page_(address), id_(std::move(id)) {}
  httplib::Headers headers() const { return {{"X-Tarsel-Token", page_.token}, {"X-Tarsel-Page", id_}}; }
  json post(const std::string& command, const json& body = json::object()) const {
    httplib::Client c("127.0.0.1", page_.port);
    c.set_read_timeout(30, 0);
    auto r = c.Post(("/api/" + command).c_str(), headers(), body.dump(), "application/json");
    if (!r || r->status != 200) return json{{"ok", false}, {"status", r ? r->status : -1}};
    return json::parse(r->body);
  }
  int port() const { return page_.port; }

 private:
  desk_test::desk_page page_;
  std::string id_;
};

// The console of the running product: a line typed and what it printed in
// answer (up to a marker line typed after it, which the console refuses).
class console_client {
 public:
  explicit console_client(live_product& product) : product_(product) {}
  std::string say(const std::string& line) {
    const std::size_t from = product_.output().size();
    const std::string marker = "marker_" + std::to_string(++markers_);
    product_.send(line);
    product_.send(marker);
    EXPECT_FALSE(product_.wait_for("> " + marker, 60000).empty()) << product_.output();
    const std::string& out = product_.output();
    // The echo of the line (a password shown as ***): its first word.
    const std::size_t echo = out.find("> " + line.substr(0, line.find(' ')), from);
    const std::size_t start = echo == std::string::npos ? from : out.find('\n', echo) + 1;
    return out.substr(start, out.find("> " + marker, from) - start);
  }

 private:
  live_product& product_;
  int markers_ = 0;
};

// The first line of `text` holding `part`; "" when none.
std::string line_with(const std::string& text, const std::string& part) {
  const auto lines = lines_with(text, part);
  return lines.empty() ? std::string() : lines[0];
}
// The text's first line, without its end.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }
std::string yuan_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// A row of the table: a page command and the console's line for the same
// use case, and what must agree between their answers ("" when they do).
struct agreement {
  const char* command;
  json body;
  std::string console;
  std::function<std::string(const json& page, const std::string& console)> agree;
};

// The page's refusal is a line the console printed (other modules' own
// notices may come before it).
std::string same_refusal(const json& p, const std::string& c) {
  if (p.value("ok", true)) return "the page did not refuse: " + p.dump();
  const std::string reason = p.value("reason", "");
  if (reason.empty() || ("\n" + c).find("\n" + reason + "\n") == std::string::npos)
    return "page: " + reason + " / console: " + c;
  return {};
}

// The page's clock is the one the console's state line shows.
std::string same_clock(const json& p, const std::string& c) {
  const json clock = p.contains("clock") ? p["clock"] : json::object();
  const std::string line = line_with(c, utf8(u8"复盘时间 "));
  if (line.find(clock.value("moment", "?")) == std::string::npos) return "moment " + clock.dump() + " / " + line;
  const bool paused = line.find(utf8(u8"已暂停")) != std::string::npos;
  if (paused == clock.value("playing", true)) return "playing " + clock.dump() + " / " + line;
  const std::string speed = clock.value("speed", -1) == 0 ? utf8(u8"速度 最快") : utf8(u8"速度 ") + std::to_string(clock.value("speed", -1)) + "x";
  if (line.find(speed) == std::string::npos) return "speed " + clock.dump() + " / " + line;
  return {};
}

// Each of the page's `values` (yuan) at the console's line with `label`.
std::string same_figures(const std::string& c, const std::vector<std::pair<std::string, double>>& figures) {
  for (const auto& [label, value] : figures) {
    const std::string line = line_with(c, label + " ");
    const double shown = number_after(line, label);
    if (!(std::fabs(shown - value) < 0.005)) return label + ": page " + std::to_string(value) + " / console " + line;
  }
  return {};
}

std::vector<std::string> page_command_names() {
  std::vector<std::string> out;
  for (auto part : {session_commands, replay_commands, market_commands, account_commands})
    for (const desk_command& c : part()) out.push_back(c.name);
  return out;
}

TEST(desk_fronts_e2e, every_command_answers_at_the_console_as_at_the_page) {
  product_world world;
  world.write_account(default_account_settings(1));  // the period starts on 2010-01-05
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  const page_client page(line.substr(line.find("http://")), "agreement-page");
  console_client console(product);

  // What the console types before a row (the state both answer in), then
  // the row. Rows of a command that changes something are made in a state
  // where the desk refuses it, or where doing it again changes nothing.
  struct step {
    std::string before;  // console lines, '\n' between them
    agreement row;
  };
  const std::string buy_limit_up = utf8(u8"委托价格高于涨停价");
  std::vector<step> steps = {
      {"", {"login", {{"user", "trader"}, {"password", "wrong-pass"}}, "login trader wrong-pass", same_refusal}},
      {"", {"trade", {}, "trade", same_refusal}},
      {"login trader e2e-pass",
       {"state", {}, "clock",
        [](const json& p, const std::string& c) {
          if (!p.value("signed_in", false) || p.value("user", "") != "trader") return "state " + p.dump();
          if (c.find(utf8(u8"未选择模式")) == std::string::npos || p.value("run_mode", -1) != 0) return "mode " + p.dump() + c;
          return same_clock(p, c);
        }}},
      {"", {"pool", {}, "pool",
            [](const json& p, const std::string& c) -> std::string {
              if (p["stocks"].empty()) return "no pool";
              if (c.find(utf8(u8"股票池 ") + std::to_string(p["stocks"].size()) + utf8(u8" 只")) == std::string::npos)
                return "count " + p.dump() + c;
              for (const json& s : p["stocks"])
                if (c.find("  " + s.value("code", "") + " " + s.value("name", "")) == std::string::npos)
                  return "stock " + s.dump() + " / " + c;
              return {};
            }}},
      {"", {"calendar", {}, "days",
            [](const json& p, const std::string& c) -> std::string {
              std::string years;
              for (const json& y : p["values"]) years += (years.empty() ? "" : " ") + std::to_string(y.get<int>());
              if (years.empty() || c.find(years) == std::string::npos) return p.dump() + " / " + c;
              return {};
            }}},
      // The page's list of trading days holds January 2010's days as the
      // console's "days 2010 1" lists them.
      {"", {"trading_days", {}, "days 2010 1",
            [](const json& p, const std::string& c) -> std::string {
              std::string january;
              for (const json& d : p["days"]) {
                const std::string day = d.get<std::string>();
                if (day.rfind("2010-01-", 0) == 0) january += " " + std::to_string(std::stoi(day.substr(8)));
              }
              if (january.empty() || c.find(utf8(u8"1 月的交易日:") + january) == std::string::npos)
                return p.dump().substr(0, 200) + " / " + c;
              return {};
            }}},
      {"", {"play", {}, "play", same_refusal}},
      {"", {"quote", {{"code", "600000"}}, "quote 600000", same_refusal}},
      {"replay 2010-01-05", {"replay", {{"date", "2011-03-01"}}, "replay 2011-03-01", same_refusal}},
      {"seek 10:30", {"seek", {{"time", "10:30"}}, "seek 10:30", same_clock}},
      {"", {"speed", {{"value", 2}}, "speed 2", same_clock}},
      {"", {"pause", {}, "pause", same_clock}},
      {"", {"next", {{"code", "999998"}}, "next 999998", same_refusal}},
      {"", {"quote", {{"code", "600000"}}, "quote 600000",
            [](const json& p, const std::string& c) {
              return same_figures(c, {{utf8(u8"最新"), p.value("last", 0.0)},
                                      {utf8(u8"昨收"), p.value("previous_close", 0.0)},
                                      {utf8(u8"最高"), p.value("high", 0.0)},
                                      {utf8(u8"最低"), p.value("low", 0.0)},
                                      {utf8(u8"成交量"), double(p.value("volume", 0))},
                                      {utf8(u8"笔数"), double(p.value("ticks_so_far", 0))},
                                      {utf8(u8"涨停"), p.value("limit_up", 0.0)},
                                      {utf8(u8"卖一"), p["asks"][0].value("price", 0.0)},
                                      {utf8(u8"买五"), p["bids"][4].value("price", 0.0)}});
            }}},
      {"", {"ticks", {{"code", "600000"}, {"count", 3}}, "ticks 600000 3",
            [](const json& p, const std::string& c) -> std::string {
              if (c.find(utf8(u8"共 ") + std::to_string(p.value("total", -1)) + utf8(u8" 笔, 最近 3 笔")) == std::string::npos)
                return "total " + p.dump() + c;
              for (const json& t : p["ticks"]) {
                const std::string time = t.value("time", "");
                const std::string l = line_with(c, "  " + time + " ");
                if (l.find(" " + yuan_text(t.value("price", 0.0)) + " ") == std::string::npos ||
                    l.find(" " + std::to_string(t.value("volume", 0)) + " " + t.value("side", "")) == std::string::npos)
                  return "tick " + t.dump() + " / " + c;
              }
              return {};
            }}},
      // The watch list is one: a stock the page adds is on the console's
      // list, with its quote.
      {"", {"watch", {{"code", "600002"}}, "watch",
            [](const json& p, const std::string& c) -> std::string {
              if (!p.value("ok", false) || line_with(c, "  600002 ").find(utf8(u8"现价 ")) == std::string::npos)
                return p.dump() + " / " + c;
              return {};
            }}},
      {"", {"bars", {{"code", "600000"}, {"period", 1}, {"count", 1}}, "bars 600000 5m 1 3",
            [](const json& p, const std::string& c) -> std::string {
              const json& bars = p["bars"];
              if (bars.size() < 3 || c.find(utf8(u8"共 ") + std::to_string(bars.size()) + utf8(u8" 根")) == std::string::npos)
                return "count " + std::to_string(bars.size()) + " / " + c;
              for (std::size_t i = bars.size() - 3; i < bars.size(); ++i) {
                const json& b = bars[i];
                const std::string l = line_with(c, "  " + b.value("time", "") + " ");
                for (const char* k : {"open", "high", "low", "close"})
                  if (l.find(" " + yuan_text(b.value(k, 0.0)) + " ") == std::string::npos) return std::string(k) + b.dump() + " / " + l;
                if (l.find(" " + std::to_string(b.value("volume", 0)) + " ") == std::string::npos) return "volume " + b.dump() + " / " + l;
              }
              return {};
            }}},
      {"", {"indicator", {{"code", "600000"}, {"period", 5}, {"count", 0}, {"name", "MACD"}}, "ind 600000 day 0 2",
            [](const json& p, const std::string& c) -> std::string {
              const std::string time = p["times"].back().get<std::string>();
              const std::string l = line_with(c, "  " + time + " ");
              for (const auto& [title, values] : p["lines"].items()) {
                if (!values.back().is_number()) continue;
                char text[32];
                std::snprintf(text, sizeof text, " %.3f ", values.back().get<double>());
                if (title == "DIF" && l.find(text) == std::string::npos) return title + text + "/ " + l;
              }
              return l.empty() ? "no line at " + time + " / " + c : std::string();
            }}},
      {"", {"indicators", {}, "ind 600000 day 0 1",
            [](const json& p, const std::string& c) -> std::string {
              // The console's heading names the parameters the page is told.
              for (const json& i : p["indicators"]) {
                const std::string name = i.value("name", "");
                if (name != "MACD" && name != "KDJ" && name != "RSI" && name != "BOLL") continue;
                std::string text = name + " ";
                for (const json& v : i["params"]) text += std::to_string(int(v.get<double>())) + ",";
                text.pop_back();
                if (c.find(text) == std::string::npos) return text + " / " + first_line(c);
              }
              return {};
            }}},
      {"trade", {"trade", {}, "assets",
                 [](const json& p, const std::string& c) -> std::string {
                   if (!p.value("ok", false) || !p.value("restored", false)) return p.dump();
                   const std::string left = utf8(u8"交易周期剩余 ") + std::to_string(p.value("remaining_days", -1));
                   if (c.find(left) == std::string::npos) return p.dump() + " / " + c;
                   return {};
                 }}},
      {"", {"ticket", {{"code", "600000"}}, "ticket 600000",
            [](const json& p, const std::string& c) -> std::string {
              if (c.find(utf8(u8"最多可买 ") + std::to_string(p.value("buyable", -1)) + utf8(u8" 股")) == std::string::npos)
                return p.dump() + " / " + c;
              return same_figures(c, {{utf8(u8"涨停"), p.value("limit_up", 0.0)}, {utf8(u8"跌停"), p.value("limit_down", 0.0)}});
            }}},
      {"", {"order", {{"code", "600000"}, {"side", "buy"}, {"price", 60.0}, {"volume", 100}}, "buy 600000 60.00 100",
            same_refusal}},
      {"buy 600000 36.00 100\nseek 10:00\nbuy 600000 31.00 100",
       {"orders", {}, "orders",
        [](const json& p, const std::string& c) -> std::string {
          if (p["orders"].size() != 1) return p.dump();
          const json& o = p["orders"][0];
          if (c.find(o.value("placed_at", "?")) == std::string::npos || c.find(yuan_text(o.value("price", 0.0))) == std::string::npos)
            return o.dump() + " / " + c;
          // The day's list: the filled buy with its fill, the pending one.
          if (p["day"].size() != 2) return p.dump();
          for (const json& d : p["day"]) {
            std::string line = std::to_string(d.value("number", 0)) + ". ";
            if (c.find(line) == std::string::npos || c.find(d.value("status_text", "?")) == std::string::npos)
              return d.dump() + " / " + c;
            if (d.value("status", "") == "filled" &&
                c.find(utf8(u8"成交 ") + yuan_text(d.value("fill_price", 0.0)) + utf8(u8" 于 ") + d.value("filled_at", "?")) ==
                    std::string::npos)
              return d.dump() + " / " + c;
          }
          return {};
        }}},
      {"", {"positions", {}, "positions",
            [](const json& p, const std::string& c) -> std::string {
              if (p["positions"].size() != 1) return p.dump();
              const json& o = p["positions"][0];
              if (c.find(utf8(u8"数量 ") + std::to_string(o.value("volume", -1)) + " ") == std::string::npos ||
                  c.find(o.value("code", "?")) == std::string::npos)
                return o.dump() + " / " + c;
              // The cost with fees (to 0.001) and the break-even price.
              char cost[32];
              std::snprintf(cost, sizeof cost, "%.3f", o.value("cost_with_fees", 0.0));
              if (c.find(utf8(u8"含费成本 ") + cost) == std::string::npos ||
                  c.find(utf8(u8"保本价 ") + yuan_text(o.value("break_even", 0.0))) == std::string::npos)
                return o.dump() + " / " + c;
              return {};
            }}},
      {"", {"trades", {}, "trades",
            [](const json& p, const std::string& c) -> std::string {
              if (p["trades"].size() != 1) return p.dump();
              const json& t = p["trades"][0];
              if (c.find(t.value("filled_at", "?").substr(11)) == std::string::npos ||
                  c.find(yuan_text(t.value("price", 0.0))) == std::string::npos)
                return t.dump() + " / " + c;
              return {};
            }}},
      {"", {"history", {}, "history",
            [](const json& p, const std::string& c) -> std::string {
              if (p["trades"].size() != 1) return p.dump();
              const json& t = p["trades"][0];
              if (c.find(yuan_text(t.value("price", 0.0))) == std::string::npos) return t.dump() + " / " + c;
              return {};
            }}},
      {"", {"assets", {}, "assets",
            [](const json& p, const std::string& c) {
              return same_figures(c, {{utf8(u8"总资产"), p.value("total", 0.0)},
                                      {utf8(u8"现金"), p.value("cash", 0.0)},
                                      {utf8(u8"可用"), p.value("available", 0.0)}});
            }}},
      {"", {"settings", {}, "settings",
            [](const json& p, const std::string& c) -> std::string {
              if (c.find(utf8(u8"万分之") + std::to_string(p.value("commission", -1))) == std::string::npos ||
                  c.find(utf8(u8"交易周期 ") + std::to_string(p.value("period_days", -1))) == std::string::npos)
                return p.dump() + " / " + c;
              return {};
            }}},
      // A rate change with an order pending is refused.
      {"", {"set", {{"key", "commission"}, {"value", 25}}, "set commission 25", same_refusal}},
      {"", {"funds", {}, "funds",
            [](const json& p, const std::string& c) -> std::string {
              if (!p["points"].empty() || c.find(utf8(u8"资金曲线还没有记录")) == std::string::npos) return p.dump() + c;
              return {};
            }}},
      {"", {"review", {}, "review", same_refusal}},
      // The reset asks first: "no" at the console, no confirmation at the page.
      {"", {"reset", {}, "reset\nno",
            [](const json& p, const std::string& c) -> std::string {
              // Both ask what the reset takes and that the settings return to
              // their defaults; the console's question went with the line.
              if (p.value("ok", true) || !p.value("confirm", false) ||
                  p.value("reason", "").find(utf8(u8"设置恢复为默认值")) == std::string::npos ||
                  c.find(utf8(u8"未重置")) == std::string::npos)
                return p.dump() + " / " + c;
              return {};
            }}},
      // The cancellation of the one order: the page takes it, the console
      // then lists none.
      {"", {"cancel", {}, "orders",
            [](const json& p, const std::string& c) -> std::string {
              if (!p.value("ok", false) || p["taken"].size() != 1) return p.dump();
              if (c.find(utf8(u8"没有未成交的委托")) == std::string::npos) return c;
              return {};
            }}},
      // With nothing pending, both refuse to cancel all.
      {"", {"cancel_all", {}, "cancel all", same_refusal}},
      {"", {"logout", {}, "pool",
            [](const json& p, const std::string& c) -> std::string {
              if (!p.value("ok", false) || c.find(utf8(u8"尚未登录")) == std::string::npos) return p.dump() + " / " + c;
              return {};
            }}},
  };

  // Every command of the page's table has its row; "view" and "picks" are
  // the page's own (the console has its own watched stock and chart
  // settings, and no picks to keep).
  std::set<std::string> rows;
  for (const step& s : steps) rows.insert(s.row.command);
  for (const std::string& name : page_command_names())
    EXPECT_TRUE(name == "view" || name == "picks" || rows.count(name)) << "no row for the page's command " << name;

  for (step& s : steps) {
    std::size_t at = 0;
    while (!s.before.empty() && at != std::string::npos) {
      const std::size_t end = s.before.find('\n', at);
      console.say(s.before.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? end : end + 1;
    }
    // The page acts first where its act is what the console then shows.
    const std::string command = s.row.command;
    const bool page_first = command == "cancel" || command == "logout" || command == "watch";
    json body = s.row.body.is_null() ? json::object() : s.row.body;  // a row's {} is null
    if (command == "cancel") {
      const json orders = page.post("orders");
      for (const json& d : orders["day"])
        if (d.value("status", "") == "pending") body = {{"number", d.value("number", 0)}};
    }
    json answer;
    if (page_first) answer = page.post(command, body);
    // A console line with answers after it (a question's): the answers go
    // with it, and the whole exchange is what it said.
    std::string typed = s.row.console;
    for (std::size_t nl; (nl = typed.find('\n')) != std::string::npos; typed = typed.substr(nl + 1))
      product.send(typed.substr(0, nl));
    const std::string said = console.say(typed);
    if (!page_first) answer = page.post(command, body);
    EXPECT_EQ(s.row.agree(answer, said), "") << s.row.command << ": " << answer.dump() << "\n" << said;
  }
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

// The events a page's stream brought, as (event, data) pairs.
class page_stream {
 public:
  explicit page_stream(const page_client& page)
      : thread_([this, &page] {
          httplib::Client c("127.0.0.1", page.port());
          c.set_read_timeout(60, 0);
          c.Get("/api/events", page.headers(), [this](const char* data, std::size_t n) {
            std::lock_guard<std::mutex> guard(lock_);
            text_.append(data, n);
            changed_.notify_all();
            return reading_.load();
          });
        }) {}
  ~page_stream() {
    reading_ = false;
    thread_.join();  // the clock's next change ends the read
  }
  // Waits until an event of `kind` whose data `fits` has come; its data,
  // or null after `ms`.
  json wait_for(const std::string& kind, const std::function<bool(const json&)>& fits, int ms = 20000) {
    std::unique_lock<std::mutex> guard(lock_);
    json found;
    changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] {
      for (const auto& [k, data] : events_locked())
        if (k == kind && fits(data)) return found = data, true;
      return false;
    });
    return found;
  }

 private:
  std::vector<std::pair<std::string, json>> events_locked() const {
    std::vector<std::pair<std::string, json>> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text_.find("\n\n", at)) != std::string::npos; at = end + 2) {
      const std::string block = text_.substr(at, end - at);
      std::string kind, data;
      for (std::size_t l = 0; l < block.size();) {
        std::size_t e = block.find('\n', l);
        if (e == std::string::npos) e = block.size();
        const std::string line = block.substr(l, e - l);
        if (line.rfind("event: ", 0) == 0) kind = line.substr(7);
        if (line.rfind("data: ", 0) == 0) data += line.substr(6);
        l = e + 1;
      }
      if (!kind.empty()) out.emplace_back(kind, json::parse(data, nullptr, false));
    }
    return out;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::string text_;
  std::atomic<bool> reading_{true};
  std::thread thread_;
};

// The close of the daily bar dated `day` in a bars answer; NaN without one.
double close_on(const json& answer, const std::string& day) {
  for (const json& b : answer.value("bars", json::array()))
    if (b.value("time", "") == day) return b.value("close", 0.0);
  return NAN;
}
// The close on `day` in the console's bar table; NaN without one.
double console_close_on(const std::string& table, const std::string& day) {
  const std::string line = line_with(table, "  " + day + " ");
  double open = 0, high = 0, low = 0, close = NAN;
  if (std::sscanf(line.c_str() + std::min(line.size(), 2 + day.size()), "%lf %lf %lf %lf", &open, &high, &low, &close) != 4)
    return NAN;
  return close;
}

TEST(desk_fronts_e2e, the_console_and_two_pages_each_draw_with_their_own_adjustment_while_an_ex_rights_sale_runs) {
  product_world world;
  account_settings start = default_account_settings(4);  // 2010-01-08, the day before 600000's ex-rights day
  start.period_days = 3;
  world.write_account(start);
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  const std::string address = line.substr(line.find("http://"));
  const page_client adjusted_page(address, "adjusted-page"), plain_page(address, "plain-page");
  console_client console(product);

  // 100 shares held at the close of 2010-01-08: the next day's start sells
  // them at that close.
  console.say("login trader e2e-pass");
  ASSERT_NE(console.say("trade").find(utf8(u8"交易模式: 2010-01-08")), std::string::npos) << product.output();
  const json ticket = adjusted_page.post("ticket", {{"code", "600000"}});
  ASSERT_TRUE(ticket.value("ok", false)) << ticket.dump();
  console.say("buy 600000 " + yuan_text(ticket.value("limit_up", 0.0)) + " 100");
  console.say("seek 10:00");
  ASSERT_EQ(adjusted_page.post("positions")["positions"].size(), 1u) << product.output();

  // Both pages draw the daily chart of 600000 over and over while the day
  // ends and the next one starts with the sale.
  const json adjusted_request{{"code", "600000"}, {"period", 5}, {"count", 3}, {"adjusted", true}};
  const json plain_request{{"code", "600000"}, {"period", 5}, {"count", 3}, {"adjusted", false}};
  std::atomic<bool> drawing{true};
  std::vector<json> adjusted_answers, plain_answers;
  auto draw = [&](const page_client& page, const json& request, std::vector<json>* answers) {
    while (drawing) answers->push_back(page.post("bars", request));
  };
  std::thread adjusted_drawer(draw, std::cref(adjusted_page), std::cref(adjusted_request), &adjusted_answers);
  std::thread plain_drawer(draw, std::cref(plain_page), std::cref(plain_request), &plain_answers);
  console.say("adjust off");
  const std::string before_sale = console.say("bars 600000 day 3");
  const std::string day_end = console.say("seek 15:00");
  const std::string after_sale = console.say("bars 600000 day 3");
  console.say("adjust on");
  const std::string adjusted_after = console.say("bars 600000 day 3");
  drawing = false;
  adjusted_drawer.join();
  plain_drawer.join();
  ASSERT_NE(day_end.find(utf8(u8"除权出息日")), std::string::npos) << day_end;

  // Each page's own bars once the sale is made: closes before the
  // ex-rights day move with the day's action only when adjusted. A close
  // of 2010-01-07 (a whole day before the moments drawn) tells the
  // adjustment apart in every answer.
  const std::string last_day = "2010-01-08", day_before = "2010-01-07";
  const json adjusted_now = adjusted_page.post("bars", adjusted_request);
  const json plain_now = plain_page.post("bars", plain_request);
  const double adjusted_close = close_on(adjusted_now, day_before), plain_close = close_on(plain_now, day_before);
  ASSERT_TRUE(std::isfinite(adjusted_close) && std::isfinite(plain_close)) << adjusted_now.dump() << plain_now.dump();
  EXPECT_LT(adjusted_close, plain_close - 1);
  EXPECT_DOUBLE_EQ(console_close_on(before_sale, day_before), plain_close) << before_sale;
  EXPECT_DOUBLE_EQ(console_close_on(after_sale, day_before), plain_close) << after_sale;
  EXPECT_DOUBLE_EQ(console_close_on(adjusted_after, day_before), adjusted_close) << adjusted_after;

  // Every answer a page had while the sale ran is its own. The plain
  // page's are all plain. The adjusted page's are plain while the replay
  // day is 2010-01-08 (no action in effect yet) and adjusted from the
  // ex-rights day on (its chart may end at 2010-01-08 until the new day's
  // first trade), never plain again: the day does not go back. (The pages
  // drew until the console's last chart, so some answers are of the new
  // day.)
  auto check = [&](const std::vector<json>& answers, bool adjusts, const char* page) {
    std::size_t adjusted_seen = 0, on_new_day = 0;
    for (const json& a : answers) {
      if (!a.value("ok", false)) continue;  // the stock between two days
      const json& bars = a["bars"];
      const bool new_day = !bars.empty() && bars.back().value("time", "") > last_day;
      on_new_day += new_day;
      const double close = close_on(a, day_before);
      if (adjusts && (new_day || adjusted_seen > 0)) {
        EXPECT_DOUBLE_EQ(close, adjusted_close) << page << ": " << a.dump();
      } else if (!adjusts || close != adjusted_close) {
        EXPECT_DOUBLE_EQ(close, plain_close) << page << ": " << a.dump();
      }
      adjusted_seen += close == adjusted_close;
    }
    std::printf("%s: %zu charts while the day turned, %zu of them adjusted, %zu ending on the ex-rights day\n", page,
                answers.size(), adjusted_seen, on_new_day);
    EXPECT_GT(on_new_day, 0u) << page;
  };
  check(adjusted_answers, true, "adjusted page");
  check(plain_answers, false, "plain page");

  // The sale took the close as traded, whatever the pages drew.
  const json history = plain_page.post("history")["trades"];
  ASSERT_EQ(history.size(), 2u) << history.dump();
  EXPECT_EQ(history[1].value("side", ""), "sell");
  EXPECT_DOUBLE_EQ(history[1].value("price", 0.0), close_on(plain_now, last_day)) << history.dump();
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

TEST(desk_fronts_e2e, a_fill_a_day_end_and_a_period_end_at_the_console_reach_the_page_as_events_with_their_data) {
  product_world world;
  account_settings start = default_account_settings(1);  // the period starts on 2010-01-05
  start.period_days = 2;
  world.write_account(start);
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  const page_client page(line.substr(line.find("http://")), "watching-page");
  console_client console(product);
  console.say("login trader e2e-pass");
  console.say("trade");

  // From here the page only listens: everything below reaches it on its
  // stream, and it sends nothing.
  page_stream stream(page);
  ASSERT_FALSE(stream.wait_for("mode", [](const json& m) { return m.value("run_mode", 0) == 2; }).is_null());
  console.say("buy 600000 36.00 100");
  console.say("seek 10:00");
  const json fill = stream.wait_for("fill", [](const json& f) { return f.value("code", "") == "600000"; });
  ASSERT_FALSE(fill.is_null()) << product.output();
  EXPECT_EQ(fill.value("side", ""), "buy");
  EXPECT_EQ(fill.value("volume", 0), 100);
  EXPECT_FALSE(fill.value("forced", true));
  EXPECT_EQ(fill.value("filled_at", "").substr(0, 10), "2010-01-05");
  // The account's snapshot carries the trade and the position it made.
  const json account = stream.wait_for("account", [](const json& a) {
    return a.value("today", json::array()).size() == 1 && a.value("positions", json::array()).size() == 1;
  });
  ASSERT_FALSE(account.is_null());
  EXPECT_EQ(account["today"][0].value("filled_at", ""), fill.value("filled_at", "?"));
  EXPECT_EQ(account["positions"][0].value("volume", 0), 100);
  EXPECT_LT(account["assets"].value("cash", 1e9), 100000.0);

  // The day's end, then the next day's end: the period's (two days).
  console.say("seek 15:00");
  const json day_end = stream.wait_for("notice", [](const json& n) { return n.value("kind", "") == "day_end"; });
  ASSERT_FALSE(day_end.is_null());
  EXPECT_FALSE(day_end.value("text", "").empty());
  EXPECT_FALSE(stream.wait_for("mode", [](const json& m) { return m["period"].value("days_left", 0) == 1; }).is_null());
  console.say("seek 15:00");
  const json period_end = stream.wait_for("notice", [](const json& n) { return n.value("kind", "") == "period_end"; });
  ASSERT_FALSE(period_end.is_null()) << product.output();
  EXPECT_FALSE(period_end.value("text", "").empty());
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

// A day whose trades the importer made from minute bars, marked in the
// served tree as tarsel_import marks it: the console's quote and the page's
// quote of that stock say so on that day, another stock's do not.
TEST(desk_fronts_e2e, the_console_and_the_page_say_that_a_marked_day_replays_trades_made_from_minute_bars) {
  product_world world;
  world.write_account(default_account_settings(1));  // the period starts on 2010-01-05
  const day_date marked = day_date::make(2010, 1, 5);
  std::vector<std::uint8_t> mark;
  ASSERT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(&marked), sizeof marked, windows_file_time_now(), &mark));
  world.dir().write("market/data/db/2010/sh/600000/fenbi/20100105-600000.syn", std::string(mark.begin(), mark.end()));
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  const page_client page(line.substr(line.find("http://")), "synthesized-page");
  console_client console(product);
  console.say("login trader e2e-pass");
  console.say("trade");
  console.say("seek 10:00");
  const std::string said = utf8(u8"本日成交由分钟线生成");
  for (const char* code : {"600000", "600002"}) {
    SCOPED_TRACE(code);
    const bool marked_stock = std::string(code) == "600000";
    const std::string c = console.say(std::string("quote ") + code);
    EXPECT_NE(c.find(utf8(u8"最新 ")), std::string::npos) << c;
    EXPECT_EQ(c.find(said) != std::string::npos, marked_stock) << c;
    const json q = page.post("quote", {{"code", code}});
    ASSERT_TRUE(q.value("ok", false)) << q.dump();
    EXPECT_EQ(q.value("synthesized", !marked_stock), marked_stock) << q.dump();
  }
  // The mark was fetched from the data server like the day's other files.
  EXPECT_NE(world.requests().find("20100105-600000.syn"), std::string::npos);
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

// The ST days of an imported tree, served like its other files: the band
// of the replay day is ST's 5% for a stock the file says was ST that day,
// though its name has no ST (without the file the other tests see 10%).
TEST(desk_fronts_e2e, the_band_follows_the_served_st_days_of_the_replay_day) {
  product_world world;
  world.write_account(default_account_settings(1));  // the period starts on 2010-01-05
  const std::uint32_t day = day_date::make(2010, 1, 5).key();
  const st_day_run runs[] = {{600000, day, day, 1}};
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(runs), sizeof runs, windows_file_time_now(), &file));
  world.dir().write(std::string("market/") + st_days_relative_path, std::string(file.begin(), file.end()));
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  const page_client page(line.substr(line.find("http://")), "st-days-page");
  console_client console(product);
  console.say("login trader e2e-pass");
  console.say("trade");
  console.say("seek 10:00");
  {
    const int percent = 5;
    const json q = page.post("quote", {{"code", "600000"}});
    ASSERT_TRUE(q.value("ok", false)) << q.dump();
    const std::int64_t previous = std::llround(q.value("previous_close", 0.0) * 100);
    ASSERT_GT(previous, 0) << q.dump();
    EXPECT_EQ(std::llround(q.value("limit_up", 0.0) * 100), (previous * (100 + percent) + 50) / 100) << q.dump();
  }
  EXPECT_NE(world.requests().find(st_days_relative_path), std::string::npos);
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

}  // namespace
