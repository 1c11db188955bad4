// End to end, the browser desk of the real product: center -go with every
// real module against the reference vendor server, its desk reached over
// HTTP on loopback as a page reaches it. Sign-in, free replay, trading
// mode, a quote, an order that fills (announced on the event stream), a
// cancellation that takes two orders of one second (asked first), a day's
// end on the stream, and a page that never reads its stream while a whole
// day is replayed (the slowdown printed, never failed).
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database/account_settings.h"
#include "database/order_record.h"
#include "database/trade_record.h"
#include "gui/tests/live_product.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"


namespace {

using json = nlohmann::json;
using test_support::utf8;
using desk_test::desk_page;
using desk_test::live_product;

TEST(web_desk_e2e, a_trading_session_through_the_browser_desk) {
  product_world world;
  const account_settings start = default_account_settings(1);  // the period starts on 2010-01-05
  world.write_account(start);
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  desk_page page(line.substr(line.find("http://")));

  // The page loads with no credential and sets no cookie; a command needs
  // the token header, and the token as a cookie is worth nothing.
  {
    httplib::Client c("127.0.0.1", page.port);
    auto r = c.Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_FALSE(r->has_header("Set-Cookie"));
    auto refused = c.Post("/api/state", "{}", "application/json");  // no token
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    refused = c.Post("/api/reset", {{"Cookie", "tarsel_" + std::to_string(page.port) + "=" + page.token}},
                     "{\"confirm\":true}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
  }
  EXPECT_EQ(page.post("trade").value("reason", ""), utf8(u8"请先登录"));
  // A name holding a NUL is refused with its reason, not signed in as the
  // part before it.
  const json nul_name = page.post_text("login", R"({"user":"trader\u0000x","password":"e2e-pass"})");
  EXPECT_EQ(nul_name.value("reason", ""), utf8(u8"用户名含有控制字符, 不能接受")) << nul_name.dump();
  EXPECT_FALSE(page.post("state").value("signed_in", true));
  ASSERT_TRUE(page.post("login", {{"user", "trader"}, {"password", "e2e-pass"}}).value("ok", false));
  EXPECT_TRUE(page.post("state").value("signed_in", false));
  ASSERT_FALSE(page.post("pool")["stocks"].empty());

  // The event stream, read as a page reads it.
  std::mutex lock;
  std::string events;
  std::atomic<bool> reading{true};
  std::thread stream([&] {
    httplib::Client c("127.0.0.1", page.port);
    c.set_read_timeout(60, 0);
    c.Get("/api/events", page.headers(), [&](const char* data, std::size_t n) {
      std::lock_guard<std::mutex> guard(lock);
      events.append(data, n);
      return reading.load();
    });
  });
  auto saw = [&](const std::string& what, int ms) {
    for (int i = 0; i < ms / 50; ++i) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (events.find(what) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };

  // Free replay and a quote.
  ASSERT_TRUE(page.post("replay", {{"date", "2010-01-05"}}).value("ok", false));
  ASSERT_TRUE(page.post("seek", {{"time", "10:30"}}).value("ok", false));
  const json quote = page.post("quote", {{"code", "600000"}});
  ASSERT_TRUE(quote.value("ok", false)) << quote.dump();
  EXPECT_GT(quote.value("last", 0.0), 0.0);
  EXPECT_EQ(quote["asks"].size(), 5u);
  const json bars = page.post("bars", {{"code", "600000"}, {"period", 1}, {"count", 1}});
  ASSERT_TRUE(bars.value("ok", false));
  // Today's five-minute bars from 9:35 to 10:30, after the day before.
  int today = 0;
  for (const json& b : bars["bars"]) today += b.value("time", "").rfind("2010-01-05", 0) == 0;
  EXPECT_EQ(today, 12) << bars.dump();
  EXPECT_EQ(bars["bars"].back().value("time", ""), "2010-01-05 10:30:00");
  EXPECT_TRUE(saw("event: clock", 5000));

  // Trading: a buy that fills, announced on the stream.
  ASSERT_TRUE(page.post("trade").value("ok", false));
  // A volume of 100.5 is not 100 shares.
  const json fraction = page.post("order", {{"code", "600000"}, {"side", "buy"}, {"price", 36.0}, {"volume", 100.5}});
  EXPECT_EQ(fraction.value("reason", ""), utf8(u8"数量须是整数")) << fraction.dump();
  EXPECT_TRUE(page.post("orders")["orders"].empty());
  const json refused = page.post("order", {{"code", "600000"}, {"side", "buy"}, {"price", 36.0}, {"volume", 3000}});
  EXPECT_FALSE(refused.value("ok", true));
  EXPECT_NE(refused.value("reason", "").find(utf8(u8"可用资金不足")), std::string::npos) << refused.dump();
  ASSERT_TRUE(page.post("order", {{"code", "600000"}, {"side", "buy"}, {"price", 36.0}, {"volume", 100}}).value("ok", false));
  ASSERT_TRUE(page.post("seek", {{"time", "10:00"}}).value("ok", false));
  EXPECT_TRUE(saw("event: fill", 5000)) << events;
  // The fill carries its trade, as the history lists it.
  const json history = page.post("history")["trades"];
  ASSERT_EQ(history.size(), 1u) << history.dump();
  EXPECT_TRUE(saw("\"filled_at\":\"" + history[0].value("filled_at", "?") + "\",\"forced\":false", 5000)) << events;
  const json positions = page.post("positions");
  ASSERT_EQ(positions["positions"].size(), 1u) << positions.dump();
  EXPECT_EQ(positions["positions"][0].value("sellable", -1), 0);  // T+1
  const json sell = page.post("order", {{"code", "600000"}, {"side", "sell"}, {"price", 31.0}, {"volume", 100}});
  EXPECT_NE(sell.value("reason", "").find("T+1"), std::string::npos) << sell.dump();

  // Two orders of one second: the cancellation takes the one named, the
  // other stays; "cancel_all" asks, then takes what is left.
  ASSERT_TRUE(page.post("order", {{"code", "600000"}, {"side", "buy"}, {"price", 31.0}, {"volume", 100}}).value("ok", false));
  ASSERT_TRUE(page.post("order", {{"code", "600000"}, {"side", "buy"}, {"price", 31.01}, {"volume", 100}}).value("ok", false));
  const json orders = page.post("orders");
  ASSERT_EQ(orders["orders"].size(), 2u);
  ASSERT_EQ(orders["day"].size(), 3u) << orders.dump();  // the filled buy, then the two
  EXPECT_EQ(orders["day"][0].value("status", ""), "filled");
  EXPECT_EQ(orders["day"][1].value("status", ""), "pending");
  const json taken = page.post("cancel", {{"number", 2}});
  EXPECT_TRUE(taken.value("ok", false)) << taken.dump();
  ASSERT_EQ(taken["taken"].size(), 1u);
  EXPECT_EQ(taken["taken"][0].value("price", 0.0), 31.0);
  const json after = page.post("orders");
  ASSERT_EQ(after["orders"].size(), 1u);
  EXPECT_EQ(after["orders"][0].value("price", 0.0), 31.01);
  EXPECT_EQ(after["day"][1].value("status", ""), "cancelled");
  EXPECT_EQ(page.post("cancel", {{"number", 2}}).value("ok", true), false);
  const json asked = page.post("cancel_all");
  EXPECT_TRUE(asked.value("confirm", false)) << asked.dump();
  EXPECT_EQ(page.post("orders")["orders"].size(), 1u);
  const json all = page.post("cancel_all", {{"confirm", true}});
  EXPECT_TRUE(all.value("ok", false)) << all.dump();
  EXPECT_EQ(all["taken"].size(), 1u);
  EXPECT_TRUE(page.post("orders")["orders"].empty());

  // The day's end reaches the page.
  ASSERT_TRUE(page.post("seek", {{"time", "15:00"}}).value("ok", false));
  EXPECT_TRUE(saw("\"kind\":\"day_end\"", 5000)) << events;
  reading = false;
  stream.join();

  // A page that never reads its stream does not hold up the replay.
  auto whole_day = [&] {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(page.post("seek", {{"time", "14:59"}}).value("ok", false));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_TRUE(page.post("seek", {{"time", "15:00"}}).value("ok", false));  // on to the next day
    return seconds;
  };
  // The two kinds of day alternate and their medians are compared: the
  // first day measured carries costs of its own.
  auto silent_page = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(page.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(page.port) +
                                "\r\nX-Tarsel-Token: " + page.token + "\r\n\r\n";
    EXPECT_EQ(write(fd, request.data(), request.size()), ssize_t(request.size()));
    return fd;
  };
  std::vector<double> alone, beside_silent_page;
  for (int round = 0; round < 3; ++round) {
    alone.push_back(whole_day());
    const int silent = silent_page();
    beside_silent_page.push_back(whole_day());
    close(silent);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ratio = median(beside_silent_page) / std::max(median(alone), 1e-3);
  std::printf("a day at full speed beside a page that never reads / alone (medians of 3, alternated): %.2f "
              "(target <= 1.1) %s\n",
              ratio, ratio <= 1.1 ? "ok" : "ABOVE TARGET");

  // The system's message boxes reach the page: the end of the calendar in
  // free replay says so. Nothing waits for an answer, so none is taken.
  {
    std::string text;
    std::atomic<bool> got{false};
    std::thread watcher([&] {
      httplib::Client c("127.0.0.1", page.port);
      c.set_read_timeout(30, 0);
      c.Get("/api/events", page.headers(), [&](const char* data, std::size_t n) {
        text.append(data, n);
        got = text.find("event: message") != std::string::npos;
        return !got.load();
      });
    });
    for (int i = 0; i < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(page.post("replay", {{"date", "2010-01-15"}}).value("ok", false));
    EXPECT_TRUE(page.post("seek", {{"time", "15:00"}}).value("ok", false));
    watcher.join();
    EXPECT_NE(text.find(utf8(u8"交易日结束,请重新选择复盘时间")), std::string::npos) << text;
    EXPECT_NE(text.find("\"asks\":false"), std::string::npos) << text;
    EXPECT_FALSE(page.post("answer", {{"yes", true}}).value("ok", true));
  }

  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

// A user who traded before signs in: the trades already in the history are
// the page's history, not fills to announce.
TEST(web_desk_e2e, earlier_trades_are_not_announced_as_fills_at_sign_in) {
  product_world world;
  world.write_account(default_account_settings(1));
  trade_record earlier{};
  earlier.code = 600000;
  earlier.side = ORDER_SIDE_BUY;
  earlier.fill_price = price3::make(33, 60);
  earlier.volume = 100;
  earlier.filled_at = date_stamp::make(2010, 1, 5, 10);
  world.dir().write("program/data/histrade_trader.db",
                    std::string(reinterpret_cast<const char*>(&earlier), sizeof earlier));
  ASSERT_TRUE(world.start_server());
  live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  desk_page page(line.substr(line.find("http://")));

  std::mutex lock;
  std::string events;
  std::atomic<bool> reading{true};
  std::thread stream([&] {
    httplib::Client c("127.0.0.1", page.port);
    c.set_read_timeout(30, 0);
    c.Get("/api/events", page.headers(), [&](const char* data, std::size_t n) {
      std::lock_guard<std::mutex> guard(lock);
      events.append(data, n);
      return reading.load();
    });
  });
  // The stream is open (its first clock event came) before the sign-in.
  bool open = false;
  for (int i = 0; i < 100 && !open; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> guard(lock);
    open = events.find("event: clock") != std::string::npos;
  }
  EXPECT_TRUE(open) << events;
  ASSERT_TRUE(page.post("login", {{"user", "trader"}, {"password", "e2e-pass"}}).value("ok", false));
  EXPECT_EQ(page.post("history")["trades"].size(), 1u);
  // Two of the publisher's account reads (one a second) after the sign-in.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  reading = false;
  ASSERT_TRUE(page.post("replay", {{"date", "2010-01-05"}}).value("ok", false));  // an event ends the read
  stream.join();
  EXPECT_EQ(events.find("event: fill"), std::string::npos) << events;

  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

// A web_port setting that is no port: the browser desk does not start and
// says which number it read. A number beyond 32 bits is held at the 32-bit
// maximum, so it is refused rather than wrapped onto some other port.
TEST(web_desk_e2e, a_web_port_that_is_no_port_is_refused_with_the_number_read) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  const std::string general = world.dir().read("program/general.cfg");
  struct port_case {
    const char* setting;
    const char* shown;
  };
  const port_case cases[] = {{"-1", "-1"}, {" 65536", "65536"}, {"4294967297", "2147483647"}};
  for (const port_case& c : cases) {
    world.dir().write("program/general.cfg", general + "[gui]\nweb_port=" + c.setting + "\n");
    const auto r = world.run("quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(utf8(u8"浏览器桌面没有启动 (端口 ") + c.shown + utf8(u8" 不可用)")), std::string::npos)
        << c.setting << "\n" << r.out;
    EXPECT_EQ(r.out.find("http://127.0.0.1:"), std::string::npos) << c.setting << "\n" << r.out;
  }
}

}  // namespace
