// A whole trading period through the database module's operation table and
// messages, on the market of stock_scenario.h: trading mode, a buy filled
// during the replay, the day's end with its fund point, the shares sellable
// on the next day (T+1), a sell, and the period's end with the liquidation
// and a new random start. The module is made as the host makes it, against a
// loopback server for its server list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "database/calendar/calendar_state.h"
#include "database/database_instance.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/tests/account_world.h"
#include "database/tests/stock_scenario.h"
#include "tests/http_server.h"

namespace {

using namespace stock_scenario;

const day_date first = day_date::make(2009, 2, 24);  // three days with ticks of 000001
const day_date second = day_date::make(2009, 2, 25);
const day_date third = day_date::make(2009, 2, 26);

// The limit of a buy placed at `t` that the first trade after `t` fills, and
// that trade (every trade from the cursor on is checked by the module).
price3 limit_above_next_trade(day_date day, int t) {
  for (const tick_record& r : ticks_of("000001", day))
    if (int(r.time) > t) return price3::from_cents(r.price.in_cents() + 1);
  return price3{};
}
price3 limit_below_next_trade(day_date day, int t) {
  for (const tick_record& r : ticks_of("000001", day))
    if (int(r.time) > t) return price3::from_cents(r.price.in_cents() - 1);
  return price3{};
}

class account_period_test : public ::testing::Test {
 protected:
  void SetUp() override {
    write(world);
    server.put("/webcfg.txt", "[wt_host]\nnum=1\nwt_host_1=http://127.0.0.1:9/\n");
    std::filesystem::path dir = world.dir();
    std::ofstream(dir / "general.cfg") << "[login]\nserver=0\n[install]\nweb_server=" << server.base_url()
                                        << "\nhttp_timeout=5\n";
    // The calendar and the listing dates as the data servers publish them
    // (read offline from the data directory).
    const std::vector<day_date>& days = the_module().calendar.days;
    write_packed(dir / "data" / "tl.db", std::string(reinterpret_cast<const char*>(days.data()), days.size() * 4));
    write_packed(dir / "data" / "date_limit.db", "");
    world.host.set_module(MODULE_SIGNIN, &user);
  }
  void TearDown() override {
    the_module().run.run_mode = RUN_MODE_NONE;
    the_module().pending_orders.clear();
  }
  static void write_packed(const std::filesystem::path& path, const std::string& content) {
    std::vector<std::uint8_t> packed;
    ASSERT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(),
                             windows_file_time_now(), &packed));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                std::streamsize(packed.size()));
  }
  void at(day_date day, int t) { world.set_moment(with_trading_time(day.to_stamp(), t)); }
  int index_of(day_date day) { return index_of_date(day.to_stamp()); }

  stock_world world;
  fake_signin user{"alice"};
  test_support::http_test_server server;
};

TEST_F(account_period_test, a_trading_period_from_its_first_buy_to_its_liquidation) {
  auto* db = new database_instance(&world.host);
  world.host.set_module(MODULE_DATABASE, db);
  db->on_message(MSG_START, 0);
  db->on_message(MSG_LOGIN, 0);
  ASSERT_EQ(the_module().store.user(), "alice");

  // The user's period starts on the first day (a settings file from before).
  ASSERT_TRUE(the_module().store.write_settings(default_account_settings(index_of(first))));
  date_stamp day{};
  ASSERT_EQ(db->restore_account_day(&day), &day);
  ASSERT_EQ(day, first.to_stamp());
  at(first, 0);
  ASSERT_EQ(db->set_run_mode(RUN_MODE_TRADING, &day), 0);
  EXPECT_TRUE(matching_worker_running());
  db->on_message(MSG_DAY_START, 0);
  EXPECT_EQ(db->get_remaining_days(), 2);

  // Day 1: a buy filled during the replay.
  stock_handle* stock = db->get_stock_handle("000001");
  db->load_stock(stock);
  at(first, 1800);
  order_record buy = make_order(1, ORDER_SIDE_BUY, limit_above_next_trade(first, 1800), 1000);
  ASSERT_TRUE(db->submit_order(&buy, 1));
  at(first, 2400);
  db->run_matching_now();
  int count = -1;
  EXPECT_EQ(db->get_pending_orders(&count), nullptr);
  EXPECT_EQ(count, 0);
  position_record* held = db->get_positions(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(+held[0].total_volume, 1000);
  EXPECT_EQ(+held[0].available_volume, 0);  // T+1: not today
  db->release_buffer(held);
  order_record too_soon = make_order(1, ORDER_SIDE_SELL, price3{1, 0}, 1000);
  EXPECT_FALSE(db->submit_order(&too_soon, 1));
  EXPECT_EQ(world.messages().back(), "database|挂单失败");
  account_settings s{};
  db->get_settings(&s);
  EXPECT_LT(+s.cash, 10'000'000);

  // Its end: a fund point of cash and shares at the closing price.
  at(first, 14400);
  db->run_matching_now();
  const std::int64_t assets = db->get_total_assets();
  db->on_message(MSG_DAY_END, 0);
  EXPECT_EQ(the_module().calendar.index.load(), index_of(second));
  ASSERT_EQ(db->get_fund_curve(nullptr), 1);
  fund_point points[3] = {};
  db->get_fund_curve(points);
  EXPECT_EQ(+points[0].total_assets, assets);

  // Day 2: the shares are sellable; a sell fills.
  db->free_all_fenshi_stock();
  at(second, 0);
  db->on_message(MSG_DAY_START, 0);
  EXPECT_EQ(db->get_remaining_days(), 1);
  db->load_stock(stock);
  held = db->get_positions(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(+held[0].available_volume, 1000);
  db->release_buffer(held);
  at(second, 3600);
  order_record sell = make_order(1, ORDER_SIDE_SELL, limit_below_next_trade(second, 3600), 1000);
  ASSERT_TRUE(db->submit_order(&sell, 1));
  at(second, 4200);
  db->run_matching_now();
  EXPECT_EQ(db->get_positions(&count), nullptr);
  at(second, 14400);
  db->on_message(MSG_DAY_END, 0);
  EXPECT_EQ(db->get_fund_curve(nullptr), 2);

  // Day 3: another buy, held into the period's end.
  db->free_all_fenshi_stock();
  at(third, 0);
  db->on_message(MSG_DAY_START, 0);
  EXPECT_EQ(db->get_remaining_days(), 0);
  db->load_stock(stock);
  at(third, 1800);
  order_record last = make_order(1, ORDER_SIDE_BUY, limit_above_next_trade(third, 1800), 500);
  ASSERT_TRUE(db->submit_order(&last, 1));
  at(third, 2400);
  db->run_matching_now();
  held = db->get_positions(&count);
  ASSERT_EQ(count, 1);
  db->release_buffer(held);
  at(third, 14400);
  db->on_message(MSG_DAY_END, 0);

  // Sold at the close of the day just ended; a new period on a random day.
  EXPECT_EQ(db->get_positions(&count), nullptr);
  EXPECT_EQ(world.messages().back(), "提示|交易日结束,随机开始新的交易起点");
  trade_record* trades = db->get_trade_history(0, 0xffffffff, &count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(+trades[0].side, ORDER_SIDE_BUY);
  EXPECT_EQ(+trades[1].side, ORDER_SIDE_SELL);
  EXPECT_EQ(+trades[2].side, ORDER_SIDE_BUY);
  EXPECT_EQ(+trades[3].side, ORDER_SIDE_SELL);
  EXPECT_EQ(+trades[3].volume, 500);
  EXPECT_EQ(trades[3].fill_price, stock_fixture::daily_bar_of(third, ticks_of("000001", third)).bar.close);
  std::int64_t cash = 10'000'000;
  for (int i = 0; i < count; ++i) cash += trades[i].side == ORDER_SIDE_SELL ? +trades[i].amount : -trades[i].amount;
  db->release_buffer(trades);
  db->get_settings(&s);
  EXPECT_EQ(+s.cash, cash);
  EXPECT_EQ(+s.available_cash, cash);
  const int start = the_module().calendar.index.load();
  EXPECT_GE(start, 100);  // never among the oldest 100 days
  EXPECT_EQ(+s.period_start_day, start);
  EXPECT_EQ(+s.current_day, start);
  EXPECT_EQ(+s.last_closed_day, index_of(third));
  EXPECT_EQ(db->get_remaining_days(), 2);
  ASSERT_EQ(db->get_fund_curve(nullptr), 3);
  db->get_fund_curve(points);
  EXPECT_EQ(+points[2].total_assets, cash);

  // Quitting while trading: the worker is stopped on MSG_STOP, before the
  // other modules are closed.
  db->on_message(MSG_STOP, 0);
  EXPECT_FALSE(matching_worker_running());
  world.host.set_module(MODULE_DATABASE, nullptr);
  delete db;
}

}  // namespace
