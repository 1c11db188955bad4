// Stock operations from several threads at once for a couple of seconds:
// quotes refreshed and read, charts asked for, stocks loaded and freed,
// while the replay moves. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "database/book_block.h"
#include "database/chart_info.h"
#include "database/account/ex_rights_day.h"
#include "database/quote_header.h"
#include "database/stocks/stock_handle.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_scenario.h"
#include "database/trading_seconds.h"

namespace {

using namespace stock_scenario;

// Seven threads work on the same three handles until stop is set. They only count what goes wrong;
// the main thread makes the assertions after joining them. The counters for quotes, charts, loads
// and frees prove that each kind of work really happened, since a run in which nothing succeeded
// would otherwise pass.
TEST(stocks_concurrency, quotes_charts_loads_and_frees_at_once) {
  stock_world world;
  write(world);
  world.set_history({0, 1, 0, 0, 0, 2, 0});  // 399001 and 600000 have no earlier tick files
  const char* codes[] = {"000001", "399001", "600000"};
  std::vector<stock_handle*> handles;
  for (const char* code : codes) handles.push_back(stock_ops::get_stock_handle(code));
  // Loading before the threads start gives the readers data from their first round.
  for (stock_handle* h : handles) stock_ops::load_stock(h);

  std::atomic<bool> stop{false};
  std::atomic<int> failures{0}, quotes{0}, charts{0}, loads{0}, frees{0};
  auto check = [&failures](bool ok) {
    if (!ok) ++failures;
  };
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // the replay clock
    // Seconds run from 0 to 14400 and wrap, for example 14399 + 7 gives 5, so the clock also jumps
    // backwards. A pass is about 2058 steps of at least 200 microseconds, roughly 0.4 seconds or
    // more, so a run can see several jumps.
    for (int t = 0; !stop; t = (t + 7) % 14401) {
      world.set_moment(with_trading_time(replay_day.to_stamp(), t));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  threads.emplace_back([&] {
    while (!stop) stock_ops::refresh_all_stock();
  });
  threads.emplace_back([&] {
    for (unsigned i = 0; !stop; ++i) {
      stock_handle* h = handles[i % handles.size()];
      quote_header header{};
      book_block book{};
      if (stock_ops::get_quote(h, &book, &header)) {
        ++quotes;
        // The code is compared as a number because the header holds no leading zeros: "000001"
        // becomes 1.
        check(header.code == std::atoi(h->code) && header.present == 1);
      }
      int count = 0;
      tick_record* ticks = stock_ops::get_ticks_until(h, with_trading_time(replay_day.to_stamp(), int(i % 14400)), &count);
      // Starting at 1 skips empty and single-tick results. The array belongs to the caller, who
      // frees it with std::free, which accepts null.
      for (int k = 1; k < count; ++k) check(ticks[k - 1].time <= ticks[k].time);
      std::free(ticks);
      stock_ops::get_adjacent_tick_time(h, int(i % 3));
      check(stock_ops::get_handle_state(h) <= 3);
    }
  });
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&, reader] {
      for (unsigned i = 0; !stop; ++i) {
        stock_handle* h = handles[(i + unsigned(reader)) % handles.size()];
        chart_info info{};
        // Seven periods and three handles share no factor, so each reader meets every pairing
        // within 21 rounds. The reader number shifts the starting handle so that the two do not
        // begin on the same one.
        const int period = int(i % 7);
        chart_bar* bars = stock_ops::get_chart_bars(h, period, date_stamp::make(2009, 3, 4, 10, 30, 0), int(i % 3), &info);
        // Null bars and a zero count must come together; either one alone would mislead a caller.
        check((bars == nullptr) == (info.count == 0));
        std::free(bars);
        ++charts;
        stock_ops::get_price_now(i % 2 ? 1 : 600000);
      }
    });
  }
  threads.emplace_back([&] {
    for (unsigned i = 0; !stop; ++i) {
      stock_ops::load_stock(handles[i % handles.size()]);
      ++loads;
      if (i % 5 == 0) is_ex_rights_day(codes[i % 3]);
    }
  });
  threads.emplace_back([&] {
    while (!stop) {
      // The pause leaves the loading thread time to fill the handles again between two frees.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stock_ops::free_all_fenshi_stock();
      ++frees;
    }
  });

  std::this_thread::sleep_for(std::chrono::seconds(2));
  // All threads must be joined before the counters are read and before the world they use is
  // destroyed.
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(quotes.load(), 0);
  EXPECT_GT(charts.load(), 0);
  EXPECT_GT(loads.load(), 0);
  EXPECT_GT(frees.load(), 0);
  const std::vector<std::string> messages = world.messages();
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages.empty()) << messages.size() << " messages, the first: " << messages.front();
}

}  // namespace
