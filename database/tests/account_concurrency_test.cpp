// Orders placed and cancelled from four threads while the matching worker
// fills them against stocks that another thread keeps freeing and loading
// again, and the replay moves on: at the end the account balances to the
// cent (cash less available cash is what the pending buys reserve, cash and
// positions are what the trade history says) and nothing is oversold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "database/account/account_operations.h"
#include "database/account/apply_fill.h"
#include "database/calendar/calendar_state.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/account_world.h"
#include "database/tests/stock_scenario.h"

namespace {

using namespace stock_scenario;

constexpr std::int64_t initial_cash = 100'000'000'000;
constexpr std::int32_t initial_shares = 1'000'000;
const std::int32_t codes[] = {1, 600000};

TEST(account_concurrency, placing_cancelling_and_matching_while_stocks_come_and_go) {
  stock_world world;
  write(world);
  database_module_state& m = the_module();
  m.store.set_user("alice");
  m.pending_orders.clear();
  m.settings = default_account_settings(the_module().calendar.index.load());
  m.settings.cash = m.settings.available_cash = initial_cash;
  m.store.write_settings(m.settings);
  m.store.write_positions({position_record{1, price3{10, 0}, initial_shares, initial_shares},
                           position_record{600000, price3{10, 0}, initial_shares, initial_shares}});
  m.store.write_today_trades({});
  world.set_moment(with_trading_time(replay_day.to_stamp(), 0));
  for (std::int32_t code : codes) stock_ops::load_stock(stock_ops::get_stock_handle(code_text(code).c_str()));

  start_matching_worker();
  std::atomic<bool> done{false};
  std::atomic<int> placed{0}, cancelled{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // the replay clock
    for (int t = 0; !done.load(); t = t >= 14000 ? 0 : t + 7) {
      world.set_moment(with_trading_time(replay_day.to_stamp(), t));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  threads.emplace_back([&] {  // the day's stocks freed and loaded again
    while (!done.load()) {
      stock_ops::free_all_fenshi_stock();
      for (std::int32_t code : codes) stock_ops::load_stock(stock_ops::get_stock_handle(code_text(code).c_str()));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  for (int p = 0; p < 4; ++p)
    threads.emplace_back([&, p] {
      std::mt19937 random(20261223 + p);
      auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
      while (!done.load()) {
        const std::int32_t code = codes[pick(0, 1)];
        const std::int32_t side = pick(0, 1) ? ORDER_SIDE_BUY : ORDER_SIDE_SELL;
        order_record o = make_order(code, side, price3::from_cents(pick(990, 1010)), pick(1, 5) * 100);
        if (submit_order(&o, ORDER_ACTION_PLACE)) ++placed;
        int count = 0;
        order_record* pending = account_ops::get_pending_orders(&count);
        if (count > 0 && pick(0, 1) == 0 && submit_order(&pending[pick(0, count - 1)], ORDER_ACTION_CANCEL)) ++cancelled;
        std::free(pending);
        if (pick(0, 9) == 0) run_matching_now();
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  done = true;
  for (auto& t : threads) t.join();
  stop_matching_worker();

  platform::recursive_guard guard(m.orders_lock);
  std::int64_t reserved = 0;
  std::map<std::int32_t, std::int64_t> selling;
  for (const order_record& o : m.pending_orders) {
    if (o.side == ORDER_SIDE_BUY) reserved += buy_reservation_of(o, m.settings);
    else selling[+o.code] += o.volume;
  }
  EXPECT_EQ(m.settings.cash - m.settings.available_cash, reserved);
  account_settings on_disk{};
  ASSERT_TRUE(m.store.read_settings(&on_disk));
  EXPECT_EQ(std::memcmp(&on_disk, &m.settings, sizeof on_disk), 0);
  std::vector<order_record> orders;
  m.store.read_orders(&orders);
  EXPECT_EQ(orders.size(), m.pending_orders.size());

  std::vector<trade_record> history;
  m.store.read_history(0, 0xffffffff, &history);
  std::int64_t cash = initial_cash;
  std::map<std::int32_t, std::int64_t> shares = {{1, initial_shares}, {600000, initial_shares}};
  for (const trade_record& t : history) {
    cash += t.side == ORDER_SIDE_SELL ? t.amount : -t.amount;
    shares[+t.code] += t.side == ORDER_SIDE_SELL ? -t.volume : t.volume;
  }
  EXPECT_EQ(+m.settings.cash, cash);
  std::vector<position_record> positions;
  m.store.read_positions(&positions, m.settings);
  ASSERT_EQ(positions.size(), 2u);
  for (const position_record& p : positions) {
    SCOPED_TRACE(+p.code);
    EXPECT_EQ(+p.total_volume, shares[+p.code]);
    EXPECT_GE(+p.available_volume, 0);  // no sell beyond the shares there were
    EXPECT_LE(selling[+p.code], +p.total_volume);
  }
  RecordProperty("placed", placed.load());
  RecordProperty("cancelled", cancelled.load());
  RecordProperty("trades", int(history.size()));
  EXPECT_GT(placed.load(), 0);
  EXPECT_GT(cancelled.load(), 0);
  EXPECT_GT(history.size(), 0u);
  m.pending_orders.clear();
}

}  // namespace
