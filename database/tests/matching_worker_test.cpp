// The matching worker thread and its two named events: a pass on request,
// the contract of the events for any party, starting and stopping with the
// run mode and the session.
#include "database/account/matching_worker.h"

#include <thread>

#include "database/account/day_handlers.h"
#include "database/account/order_book.h"
#include "database/calendar/run_mode.h"
#include "database/module_state.h"
#include "database/tests/account_fixture.h"
#include "platform/named_event.h"
#include "tests/test_support/thread_refusal.h"

namespace {

constexpr std::int32_t code = 600000;

class matching_worker_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    trade_every_day(code, yuan(10));
    // One falling trade per minute from 10:00 on.
    std::vector<tick_record> ticks;
    for (int t = 1800; t < 14400; t += 60) ticks.push_back(tick_at(t, yuan(20 - (t - 1800) / 60 * 0.05)));
    load_test_stock(code, ticks);
    replay_at(10, 1800);
  }
  // A buy whose limit the trade at `t` is the first to undercut.
  order_record place_buy_filled_at(int t) {
    const double price_at_t = 20 - (t - 1800) / 60 * 0.05;
    order_record o = make_order(code, ORDER_SIDE_BUY, yuan(price_at_t + 0.05 - 0.01), 100);
    EXPECT_TRUE(submit_order(&o, ORDER_ACTION_PLACE));
    return o;
  }
  void move_to(int t) { schedule.set(with_trading_time(day_at(10).to_stamp(), t)); }
  std::size_t pending() {
    platform::recursive_guard guard(the_module().orders_lock);
    return the_module().pending_orders.size();
  }
};

TEST_F(matching_worker_test, without_a_worker_a_request_returns_at_once) {
  ASSERT_FALSE(matching_worker_running());
  run_matching_now();  // would never return if it waited for a pass
  stop_matching_worker();  // nothing to stop
  EXPECT_FALSE(matching_worker_running());
}

TEST_F(matching_worker_test, a_request_returns_after_a_pass_that_began_after_it) {
  start_matching_worker();
  ASSERT_TRUE(matching_worker_running());
  // Each order fills only once the clock has moved on; the request must
  // cover a pass that saw the move.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int t = 1860 + i * 60;
    move_to(t - 30);
    place_buy_filled_at(t + 60);  // the trade one minute later undercuts it
    run_matching_now();
    EXPECT_EQ(pending(), 1u);
    move_to(t + 60);
    run_matching_now();
    EXPECT_EQ(pending(), 0u);
  }
  stop_matching_worker();
  EXPECT_FALSE(matching_worker_running());
  run_matching_now();  // the worker is gone: at once
}

TEST_F(matching_worker_test, any_party_wakes_the_worker_and_learns_of_the_pass_through_the_named_events) {
  start_matching_worker();
  move_to(1830);
  place_buy_filled_at(1860);
  move_to(1860);
  platform::named_event timeout(event_trade_timeout);
  platform::named_event refresh(event_trade_refresh);
  // Set until the worker takes it, then wait for the end of that pass.
  do timeout.set();
  while (std::this_thread::sleep_for(std::chrono::milliseconds(1)), timeout.test());
  ASSERT_TRUE(refresh.wait(platform::wait_infinite));
  EXPECT_EQ(pending(), 0u);
}

TEST_F(matching_worker_test, the_worker_runs_in_trading_mode_only_and_stops_with_the_session) {
  date_stamp day = day_at(10).to_stamp();
  ASSERT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
  EXPECT_TRUE(matching_worker_running());
  move_to(1830);
  place_buy_filled_at(1920);
  // Leaving trading mode: one last pass, then the thread ends.
  move_to(1920);
  ASSERT_EQ(set_run_mode(RUN_MODE_FREE_REPLAY, &day), 0);
  EXPECT_FALSE(matching_worker_running());
  EXPECT_EQ(positions_on_disk().size(), 1u);  // the last pass filled it

  the_module().calendar.index = 10;
  ASSERT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
  EXPECT_TRUE(matching_worker_running());
  user.logout();  // the session's own end finds nobody signed in
  end_trading_on_session_end();
  EXPECT_FALSE(matching_worker_running());
  EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_NONE);
}

TEST_F(matching_worker_test, a_worker_whose_thread_cannot_be_made_is_not_alive_and_trading_is_refused) {
  date_stamp day = day_at(10).to_stamp();
  {
    test_support::thread_refusal refusal;
    ASSERT_TRUE(refusal.in_force());
    EXPECT_EQ(set_run_mode(RUN_MODE_TRADING, &day), -1);
    EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_NONE);
    EXPECT_FALSE(matching_worker_running());
    run_matching_now();  // no thread runs: at once, not for ever
    EXPECT_FALSE(start_matching_worker());
    run_matching_now();
  }
  // Threads can be made again: trading starts and its worker serves requests.
  ASSERT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
  EXPECT_TRUE(matching_worker_running());
  move_to(1830);
  place_buy_filled_at(1920);
  move_to(1920);
  run_matching_now();
  EXPECT_EQ(pending(), 0u);
}

TEST_F(matching_worker_test, requests_from_several_threads_all_return) {
  start_matching_worker();
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([] {
      for (int j = 0; j < 5; ++j) run_matching_now();
    });
  for (auto& c : callers) c.join();
  // And a stop while others still ask.
  std::thread asker([] {
    for (int j = 0; j < 5; ++j) run_matching_now();
  });
  stop_matching_worker();
  asker.join();
  EXPECT_FALSE(matching_worker_running());
}

}  // namespace
