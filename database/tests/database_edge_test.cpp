// Nothing leaves the database module by an exception: its slots and its
// message handling answer their neutral failure, and its matching thread
// goes on, when the work below them throws (here the replay clock, the peer
// every one of them asks for the time).
#include <gtest/gtest.h>

#include <memory>

#include "database/database_instance.h"
#include "database/book_block.h"
#include "database/account/order_book.h"
#include "database/module_state.h"
#include "database/quote_header.h"
#include "database/calendar/run_mode.h"
#include "database/tests/account_fixture.h"

namespace {

constexpr std::int32_t code = 600000;

class database_edge_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    the_module().calendar.loaded = true;  // the fixture's calendar: no server list is fetched
    instance = std::make_unique<database_instance>(&host);
    host.set_module(MODULE_DATABASE, instance.get());
    trade_every_day(code, yuan(10));
    // One falling trade per minute from 10:00 on.
    std::vector<tick_record> ticks;
    for (int t = 1800; t < 14400; t += 60) ticks.push_back(tick_at(t, yuan(20 - (t - 1800) / 60 * 0.05)));
    load_test_stock(code, ticks);
    replay_at(10, 1800);
  }
  void TearDown() override {
    schedule.throws = false;
    host.set_module(MODULE_DATABASE, nullptr);
    instance.reset();  // stops the matching worker
    account_test::TearDown();
  }
  void move_to(int t) { schedule.set(with_trading_time(day_at(10).to_stamp(), t)); }
  std::size_t pending() {
    platform::recursive_guard guard(the_module().orders_lock);
    return the_module().pending_orders.size();
  }

  std::unique_ptr<database_instance> instance;
};

TEST_F(database_edge_test, slots_and_messages_answer_their_neutral_failure_when_their_work_throws) {
  date_stamp day = day_at(10).to_stamp();
  ASSERT_EQ(instance->set_run_mode(RUN_MODE_TRADING, &day), 0);
  stock_handle* handle = instance->get_stock_handle("600000");
  ASSERT_NE(handle, nullptr);
  ASSERT_FALSE(instance->get_price_now(code).is_zero());

  schedule.throws = true;
  order_record order = make_order(code, ORDER_SIDE_BUY, yuan(19), 100);
  EXPECT_NO_THROW(EXPECT_TRUE(instance->get_price_now(code).is_zero()));
  EXPECT_NO_THROW(EXPECT_FALSE(instance->submit_order(&order, ORDER_ACTION_PLACE)));
  EXPECT_EQ(pending(), 0u);
  EXPECT_NO_THROW(instance->refresh_all_stock());
  book_block book{};
  quote_header header{};
  EXPECT_NO_THROW(instance->get_quote(handle, &book, &header));
  EXPECT_NO_THROW(instance->get_total_assets());
  for (int message : {MSG_DAY_CHECK_ON, MSG_DAY_START, MSG_DAY_CHECK, MSG_DAY_END})
    EXPECT_NO_THROW(EXPECT_EQ(instance->on_message(message, 0), 0)) << message;
  schedule.throws = false;
}

TEST_F(database_edge_test, a_matching_pass_that_throws_ends_and_the_worker_goes_on) {
  date_stamp day = day_at(10).to_stamp();
  ASSERT_EQ(instance->set_run_mode(RUN_MODE_TRADING, &day), 0);
  move_to(1830);
  // Filled by the trade at 10:02 (19.90), once the clock is there.
  order_record order = make_order(code, ORDER_SIDE_BUY, yuan(19.94), 100);
  ASSERT_TRUE(instance->submit_order(&order, ORDER_ACTION_PLACE));
  move_to(1920);
  schedule.throws = true;
  for (int i = 0; i < 3; ++i) instance->run_matching_now();  // each pass throws: the thread must not end
  EXPECT_EQ(pending(), 1u);
  EXPECT_TRUE(matching_worker_running());
  schedule.throws = false;
  instance->run_matching_now();
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(positions_on_disk().size(), 1u);
}

}  // namespace
