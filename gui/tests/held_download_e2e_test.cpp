// End to end: while a data server holds back a file (real HTTP on
// loopback: the headers and half the body, then nothing until the test lets
// it go), the console and a page go on answering — a quote of a loaded
// stock, a placement and its cancellation — and the page's event stream
// goes on bringing the clock. The command that needs the held file says at
// once that its data is coming, and its answer follows once the file is in.
// Asserts the order of what happens, never its time.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>

#include "database/account_settings.h"
#include "support/data_file_update.h"
#include "gui/tests/live_product.h"
#include "gui/tests/product_world.h"
#include "tests/http_server.h"
#include "tests/test_support/utf8.h"

namespace {

using json = nlohmann::json;
using test_support::utf8;

// The page's event stream, as text.
class event_text {
 public:
  event_text(int port, const httplib::Headers& headers)
      : thread_([this, port, headers] {
          httplib::Client c("127.0.0.1", port);
          c.set_read_timeout(60, 0);
          c.Get("/api/events", headers, [this](const char* data, std::size_t n) {
            std::lock_guard<std::mutex> guard(lock_);
            text_.append(data, n);
            changed_.notify_all();
            return reading_.load();
          });
        }) {}
  ~event_text() {
    reading_ = false;
    thread_.join();  // the clock's next change ends the read
  }
  // How many times `part` has come so far.
  std::size_t count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t n = 0;
    for (std::size_t at = text_.find(part); at != std::string::npos; at = text_.find(part, at + 1)) ++n;
    return n;
  }
  // Waits until `part` has come more than `seen` times.
  bool wait_more(const std::string& part, std::size_t seen, int ms = 20000) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] {
      std::size_t n = 0;
      for (std::size_t at = text_.find(part); at != std::string::npos; at = text_.find(part, at + 1)) ++n;
      return n > seen;
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::string text_;
  std::atomic<bool> reading_{true};
  std::thread thread_;
};

// The console's answer to `line`: the output after its echo up to the echo
// of a marker line sent after it.
std::string say(desk_test::live_product& product, const std::string& line, int* markers) {
  const std::size_t from = product.output().size();
  const std::string marker = "marker_" + std::to_string(++*markers);
  product.send(line);
  product.send(marker);
  EXPECT_FALSE(product.wait_for("> " + marker, 60000).empty()) << product.output();
  const std::string& out = product.output();
  const std::size_t echo = out.find("> " + line, from);
  const std::size_t start = echo == std::string::npos ? from : out.find('\n', echo) + 1;
  return out.substr(start, out.find("> " + marker, from) - start);
}

TEST(held_download_e2e, the_console_and_a_page_answer_while_a_data_file_is_held_back) {
  product_world world;
  world.write_account(default_account_settings(1));  // trading from 2010-01-05
  // The first data server holds back the tick file of 600000 on the
  // period's first day; the second (the vendor itself) serves it whole.
  test_support::http_test_server holding(world.market());
  ASSERT_TRUE(holding.ok());
  const std::string held = "/data/db/2010/sh/600000/fenbi/20100105-600000.dbz";
  // Only the first request: the fetcher's retry after the release is served.
  holding.inject(held, test_support::http_fault::stall_in_body, 1);
  ASSERT_TRUE(world.start_server({holding.base_url(), "self"}));

  desk_test::live_product product(world);
  const std::string address_line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(address_line.empty()) << product.output();
  desk_test::desk_page page(address_line.substr(address_line.find("http://")));
  int markers = 0;
  say(product, "login trader e2e-pass", &markers);
  say(product, "trade", &markers);
  ASSERT_NE(say(product, "quote 600002", &markers).find(utf8(u8"最新")), std::string::npos) << product.output();

  // The quote that needs the held file says so and does not hold the
  // console: the next commands answer while the file is still held.
  const std::string coming = say(product, "quote 600000", &markers);
  EXPECT_NE(coming.find(utf8(u8"正在下载")), std::string::npos) << product.output();
  EXPECT_GE(holding.stalled_count(), 1u);

  const std::string quote = say(product, "quote 600002", &markers);
  EXPECT_NE(quote.find(utf8(u8"最新")), std::string::npos) << product.output();
  const double last = number_after(quote.substr(quote.find(utf8(u8"最新"))), utf8(u8"最新"));
  ASSERT_TRUE(last > 0) << quote;
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.2f", last);
  EXPECT_NE(say(product, std::string("buy 600002 ") + limit + " 100", &markers).find(utf8(u8"委托已提交")),
            std::string::npos)
      << product.output();
  EXPECT_NE(say(product, "cancel 1", &markers).find(utf8(u8"已撤单")), std::string::npos) << product.output();

  // The page: a quote, a placement and its cancellation, and the clock on
  // its stream while the replay plays.
  const json q = page.post("quote", {{"code", "600002"}});
  EXPECT_TRUE(q.value("ok", false)) << q.dump();
  const json waiting = page.post("quote", {{"code", "600000"}});
  EXPECT_FALSE(waiting.value("ok", true)) << waiting.dump();
  EXPECT_NE(waiting.value("reason", "").find(utf8(u8"正在下载")), std::string::npos) << waiting.dump();
  const json placed = page.post("order", {{"code", "600002"}, {"side", "buy"}, {"price", last}, {"volume", 100}});
  ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
  // Its number in the day's list: the last order placed.
  const json day = page.post("orders").value("day", json::array());
  ASSERT_FALSE(day.empty());
  const json cancelled = page.post("cancel", {{"number", day.back().value("number", 0)}, {"confirm", true}});
  EXPECT_TRUE(cancelled.value("ok", false)) << cancelled.dump();
  {
    event_text events(page.port, page.headers());
    const std::size_t clocks = events.count("event: clock");
    EXPECT_TRUE(page.post("play").value("ok", false));
    EXPECT_TRUE(events.wait_more("event: clock", clocks + 1)) << "the stream brought no clock while the file was held";
    EXPECT_TRUE(page.post("pause").value("ok", false));
  }
  EXPECT_GE(holding.stalled_count(), 1u) << "the file was let go before the others answered";

  // Let go: the held server gives up and the next one serves the file.
  // The quote asked again answers, at once or (still coming) by itself once
  // the data is in; the first one's follow-up may have given up meanwhile
  // (the desk waits http_timeout seconds in all), the download not.
  holding.release_stalls();
  say(product, "quote 600000", &markers);
  EXPECT_FALSE(product.wait_for(utf8(u8"行情 600000"), 60000).empty()) << product.output();
  const std::string& out = product.output();
  EXPECT_LT(out.find(utf8(u8"正在下载")), out.find(utf8(u8"已撤单"))) << out;
  EXPECT_LT(out.find(utf8(u8"已撤单")), out.find(utf8(u8"行情 600000"))) << out;
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

// A placement on a loaded stock reads what the load brought: once the
// freshness memory of its daily file has lapsed, the data server holds the
// file's probe (made by the desk's loading worker), and the placement and
// its cancellation answer while it is held.
TEST(held_download_e2e, a_placement_on_a_loaded_stock_answers_while_its_daily_file_is_held) {
  product_world world;
  world.write_account(default_account_settings(1));  // trading from 2010-01-05
  test_support::http_test_server holding(world.market());
  ASSERT_TRUE(holding.ok());
  ASSERT_TRUE(world.start_server({holding.base_url(), "self"}));
  // A held request outlasts the console's wait for an answer: a placement
  // that waited for one would not answer in time.
  std::string general = world.dir().read("program/general.cfg");
  const std::size_t timeout_at = general.find("http_timeout=10");
  ASSERT_NE(timeout_at, std::string::npos) << general;
  general.replace(timeout_at, 15, "http_timeout=120");
  world.dir().write("program/general.cfg", general);

  desk_test::live_product product(world);
  ASSERT_FALSE(product.wait_for("http://127.0.0.1:").empty()) << product.output();
  int markers = 0;
  say(product, "login trader e2e-pass", &markers);
  say(product, "trade", &markers);
  const std::string quote = say(product, "quote 600002", &markers);  // loads the stock
  ASSERT_NE(quote.find(utf8(u8"最新")), std::string::npos) << product.output();
  const double last = number_after(quote.substr(quote.find(utf8(u8"最新"))), utf8(u8"最新"));
  ASSERT_TRUE(last > 0) << quote;

  // From now on every request for the daily file is held; the check memory
  // of its last comparison lapses (no event tells it: the interval is the
  // data file update's own).
  const std::string daily = "/data/db/2010/sh/600002/day/2010-600002.day";
  holding.inject(daily, test_support::http_fault::stall_before_headers);
  const std::size_t asked = holding.request_count(daily);
  std::this_thread::sleep_for(std::chrono::milliseconds(data_file_check_interval_ms + 500));

  char limit[32];
  std::snprintf(limit, sizeof limit, "%.2f", last);
  EXPECT_NE(say(product, std::string("buy 600002 ") + limit + " 100", &markers).find(utf8(u8"委托已提交")),
            std::string::npos)
      << product.output();
  EXPECT_NE(say(product, "cancel 1", &markers).find(utf8(u8"已撤单")), std::string::npos) << product.output();
  // The probe someone else made meanwhile is still held: the answers did
  // not wait for it.
  EXPECT_GT(holding.request_count(daily), asked) << "nobody probed the daily file";
  EXPECT_GE(holding.stalled_count(), 1u) << "the probe was let go before the answers";

  holding.release_stalls();
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
}

}  // namespace
