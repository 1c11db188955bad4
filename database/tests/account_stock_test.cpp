// The account against stocks loaded by the module's own loader: the
// ex-rights sale at the previous close, the total assets at the current
// prices, and fills against the replayed ticks of a loaded stock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "database/account/account_session.h"
#include "database/account/account_operations.h"
#include "database/calendar/calendar_state.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/account/day_handlers.h"
#include "database/account/matching_pass.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_operations.h"
#include "database/trading_seconds.h"
#include "platform/debug_trace.h"
#include "database/tests/account_world.h"
#include "database/tests/stock_scenario.h"

namespace {

using namespace stock_scenario;

class account_stock_test : public ::testing::Test {
 protected:
  void SetUp() override {
    write(world);
    database_module_state& m = the_module();
    m.store.set_user("alice");
    m.pending_orders.clear();
    m.settings = default_account_settings(the_module().calendar.index.load());
    m.store.write_settings(m.settings);
    set_account_open(true);
  }
  void TearDown() override {
    the_module().pending_orders.clear();
    set_account_open(false);
  }

  std::vector<position_record> positions() {
    std::vector<position_record> p;
    the_module().store.read_positions(&p, the_module().settings);
    return p;
  }
  std::vector<trade_record> history() {
    std::vector<trade_record> t;
    the_module().store.read_history(0, 0xffffffff, &t);
    return t;
  }

  stock_world world;
};

TEST_F(account_stock_test, an_ex_rights_day_sells_the_position_at_the_previous_close) {
  const day_date previous = day_date::make(2009, 3, 3);
  world.files.actions("000001", {stock_fixture::action(replay_day, EX_SUBTRACT, 0.2)});
  database_module_state& m = the_module();
  m.store.write_positions({position_record{1, price3{9, 0}, 1000, 1000}, position_record{600000, price3{9, 0}, 300, 300}});
  // A sell of the code placed earlier that day: it goes before the shares do.
  order_record sell = make_order(1, ORDER_SIDE_SELL, price3{50, 0}, 400);
  sell.placed_at = with_trading_time(replay_day.to_stamp(), 0);
  m.pending_orders.push_back(sell);
  m.store.write_orders(m.pending_orders);

  open_trading_day();
  EXPECT_EQ(world.messages(), std::vector<std::string>{"提示|000001 当天是除权出息日,系统自动以昨天的收盘价格卖出股票"});
  EXPECT_TRUE(m.pending_orders.empty());
  const auto left = positions();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(+left[0].code, 600000);

  // Not price-adjusted: the close as traded on the day before.
  const price3 close = stock_fixture::daily_bar_of(previous, ticks_of("000001", previous)).bar.close;
  const auto trades = history();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(+trades[0].code, 1);
  EXPECT_EQ(+trades[0].side, ORDER_SIDE_SELL);
  EXPECT_EQ(trades[0].fill_price, close);
  EXPECT_EQ(+trades[0].volume, 1000);
  EXPECT_EQ(trades[0].filled_at, date_stamp::make(2009, 3, 3, 15, 0, 0));
  const std::int64_t amount = close.in_cents() * 1000;
  const std::int64_t proceeds = amount - amount * 20 / 10000 - amount * 10 / 10000;
  EXPECT_EQ(+trades[0].amount, proceeds);
  EXPECT_EQ(+m.settings.cash, 10'000'000 + proceeds);
  account_settings on_disk{};
  ASSERT_TRUE(m.store.read_settings(&on_disk));
  EXPECT_EQ(+on_disk.cash, +m.settings.cash);
  EXPECT_EQ(the_module().calendar.price_adjustment.load(), 1);  // the front ends' setting, as it was
}

// What the calendar's adjustment switch says while the sale reads its
// chart: every chart read traces a line ("type: <period> , s_code: ...")
// on the thread that reads, so the sink sees the switch at that moment.
struct switch_watch {
  std::mutex lock;
  std::vector<int> seen;  // the switch at each chart read
  static void sink(void* self, const char* line) {
    if (std::strncmp(line, "type: ", 6) != 0) return;
    auto* w = static_cast<switch_watch*>(self);
    std::lock_guard<std::mutex> guard(w->lock);
    w->seen.push_back(the_module().calendar.price_adjustment.load());
  }
};

TEST_F(account_stock_test, the_ex_rights_sale_reads_its_close_without_touching_the_front_ends_switch) {
  const day_date previous = day_date::make(2009, 3, 3);
  world.files.actions("000001", {stock_fixture::action(replay_day, EX_SUBTRACT, 0.2)});
  the_module().store.write_positions({position_record{1, price3{9, 0}, 1000, 1000}});
  // A front end has its chart adjusted: the switch stays on through the
  // sale, and the sale still takes the close as traded.
  the_module().calendar.price_adjustment = 1;
  switch_watch watch;
  platform::set_debug_sink(&switch_watch::sink, &watch);
  open_trading_day();
  platform::set_debug_sink(nullptr, nullptr);
  {
    std::lock_guard<std::mutex> guard(watch.lock);
    ASSERT_FALSE(watch.seen.empty());
    for (int v : watch.seen) EXPECT_EQ(v, 1);
  }
  const auto trades = history();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].fill_price, stock_fixture::daily_bar_of(previous, ticks_of("000001", previous)).bar.close);
  // The adjusted close the switch would have given is another price.
  chart_info info{};
  chart_bar* adjusted = stock_ops::get_chart_bars_with(the_module().stocks.handle_of("000001"), PERIOD_DAY,
                                                       with_trading_time(replay_day.to_stamp(), 0), 1, &info,
                                                       bar_adjustment::adjusted);
  ASSERT_NE(adjusted, nullptr);
  ASSERT_GT(info.count, 0);
  EXPECT_NE(adjusted[0].close, trades[0].fill_price);
  std::free(adjusted);
}

TEST_F(account_stock_test, an_ex_rights_sale_sells_only_the_shares_held_at_the_previous_close) {
  world.files.actions("000001", {stock_fixture::action(replay_day, EX_SUBTRACT, 0.2)});
  database_module_state& m = the_module();
  // 1,000 shares, 300 of them bought on the ex-rights day itself (a day
  // start that comes after a buy, as a restart could make it).
  m.store.write_positions({position_record{1, price3{9, 0}, 1000, 1000}});
  trade_record bought{};
  bought.code = 1;
  bought.side = ORDER_SIDE_BUY;
  bought.volume = 300;
  m.store.append_today_trade(bought);

  open_trading_day();
  const auto left = positions();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(+left[0].total_volume, 300);
  const auto trades = history();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(+trades[0].volume, 700);
}

TEST_F(account_stock_test, the_total_assets_value_every_position_at_its_price_now) {
  world.set_moment(with_trading_time(replay_day.to_stamp(), 3600));
  // 5,000,000 shares at about 10 yuan: far beyond 32 bits of cents.
  the_module().store.write_positions({position_record{1, price3{9, 0}, 5'000'000, 0}, position_record{600000, price3{9, 0}, 700, 0}});
  const std::int64_t expected = 10'000'000 + stock_ops::get_price_now(1).in_cents() * 5'000'000 +
                                stock_ops::get_price_now(600000).in_cents() * 700;
  EXPECT_GT(expected, std::int64_t(1) << 32);
  EXPECT_EQ(account_ops::get_total_assets(), expected);
  the_module().store.write_positions({});
  EXPECT_EQ(account_ops::get_total_assets(), 10'000'000);
}

TEST_F(account_stock_test, a_buy_fills_against_the_loaded_stocks_ticks) {
  world.set_moment(with_trading_time(replay_day.to_stamp(), 1800));
  const std::vector<tick_record> ticks = ticks_of("000001", replay_day);
  // A limit one cent above the first trade after 10:30:00 that it undercuts.
  std::size_t first = 0;
  while (ticks[first].time < 3600) ++first;
  order_record buy = make_order(1, ORDER_SIDE_BUY, price3::from_cents(ticks[first].price.in_cents() + 1), 500);
  ASSERT_TRUE(submit_order(&buy, ORDER_ACTION_PLACE));
  world.set_moment(with_trading_time(replay_day.to_stamp(), ticks[first].time));
  run_matching_pass();
  ASSERT_TRUE(the_module().pending_orders.empty());
  const auto trades = history();
  ASSERT_EQ(trades.size(), 1u);
  // The first trade strictly below the limit from the cursor on (the last
  // trade at or before 10:00:00) decides the moment.
  std::size_t hit = 0;
  while (ticks[hit + 1].time <= 1800) ++hit;
  while (!(ticks[hit].price < buy.limit)) ++hit;
  EXPECT_EQ(trades[0].filled_at, with_trading_time(replay_day.to_stamp(), ticks[hit].time));
  const price3 ask = ticks[hit].asks[0].price;
  EXPECT_EQ(trades[0].fill_price, !ask.is_zero() && ask < buy.limit ? ask : buy.limit);
}

}  // namespace
