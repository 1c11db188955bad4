// The desk's event feed while the matcher fills orders on its own thread
// and the desk looks from two threads at once (its watcher and a front
// end): every trade is told exactly once, as the fill of the order the
// person placed or as a sale the account made alone (ThreadSanitizer runs
// this test).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/desk/desk.h"
#include "gui/tests/module_stubs.h"
#include "tests/fakes/fake_host.h"

namespace {

TEST(desk_feed, every_trade_is_told_once_as_a_fill_or_a_forced_sale_while_two_threads_look) {
  fake_host host;
  signin_stub sign_in;
  database_stub database;
  schedule_stub clock;
  clock.database = &database;
  database.mode = 2;
  database.keeps_placed = true;
  sign_in.signed_in = true;
  sign_in.user = "demo";
  host.set_module(MODULE_SIGNIN, &sign_in);
  host.set_module(MODULE_DATABASE, &database);
  host.set_module(MODULE_SCHEDULE, &clock);

  desk d(&host);
  std::mutex events_lock;
  std::vector<desk_event> events;
  d.feed().subscribe([&](const desk_event& e) {
    std::lock_guard<std::mutex> guard(events_lock);
    events.push_back(e);
  });
  d.poll();  // the history so far (none) is counted, not told
  d.start_watching();
  std::atomic<bool> done{false};
  std::thread front_end([&] {
    while (!done) d.poll();
  });

  constexpr int orders = 40;
  int forced = 0;
  for (int i = 0; i < orders; ++i) {
    database.placed_at = date_stamp::make(2010, 1, 5, 10, 0, unsigned(i));
    order_record placed{};
    const desk_result r = d.place_order("600000", ORDER_SIDE_BUY, price3::make(10, 0), 100 * (1 + i % 3), &placed);
    ASSERT_TRUE(r.ok) << r.reason;
    trade_record t{};
    t.code = placed.code;
    t.side = placed.side;
    t.volume = placed.volume;
    t.fill_price = placed.limit;
    t.filled_at = placed.placed_at;
    {
      // The matcher: the order leaves the pending list as its trade comes.
      std::lock_guard<std::mutex> guard(database.records_lock);
      std::erase_if(database.pending, [&](const order_record& o) { return o.placed_at == placed.placed_at; });
      database.history.push_back(t);
      if (i % 4 == 0) {
        trade_record sale = t;
        sale.side = ORDER_SIDE_SELL;
        sale.volume = 300;
        database.history.push_back(sale);
        ++forced;
      }
    }
    if (i % 8 == 0) std::this_thread::yield();
  }
  done = true;
  front_end.join();
  d.poll();
  d.stop();

  std::lock_guard<std::mutex> guard(events_lock);
  int fills = 0, sales = 0;
  for (const desk_event& e : events) {
    if (e.kind == desk_event_kind::fill) {
      ++fills;
      EXPECT_EQ(+e.trade.side, ORDER_SIDE_BUY);
    } else if (e.kind == desk_event_kind::forced_sale) {
      ++sales;
      EXPECT_EQ(+e.trade.side, ORDER_SIDE_SELL);
    }
  }
  EXPECT_EQ(fills, orders);
  EXPECT_EQ(sales, forced);
  EXPECT_EQ(std::size_t(fills + sales), database.history.size());
}

}  // namespace
