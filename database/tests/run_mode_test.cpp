// Run modes and the replay day on a calendar and account files made here.
#include "database/calendar/run_mode.h"

#include <gtest/gtest.h>

#include "database/calendar/calendar_state.h"
#include "database/account/day_handlers.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/tests/account_fixture.h"

namespace {

order_record order_placed_on(date_stamp placed) {
  order_record o{};
  o.code = 600000;
  o.side = ORDER_SIDE_BUY;
  o.limit = price3{10, 0};
  o.volume = 100;
  o.placed_at = placed;
  o.tick_cursor = -1;
  return o;
}

// The account fixture on a calendar of every weekday from 2005-01-04 to
// 2009-12-31, with g_max_day at its end.
class run_mode_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    set_account_open(false);  // these tests open it, as trading mode and the restore do
    calendar_state& c = the_module().calendar;
    c.days = weekdays(day_date::make(2005, 1, 4), day_date::make(2009, 12, 31));
    the_module().run.max_day = c.days.back().key();
  }
  int index_of(day_date d) const { return index_of_date(d.to_stamp()); }
};

TEST_F(run_mode_test, previous_trading_day_of_the_first_day_a_saturday_and_a_monday) {
  const auto& days = the_module().calendar.days;
  EXPECT_EQ(previous_trading_day(days.front().to_stamp()), date_stamp{});
  EXPECT_EQ(previous_trading_day(date_stamp::make(2008, 3, 1)), days[days.size() - 2].to_stamp());  // Saturday
  EXPECT_EQ(previous_trading_day(date_stamp::make(2008, 3, 3, 14, 0, 0)), date_stamp::make(2008, 2, 29));
}

TEST_F(run_mode_test, free_replay_past_the_max_day_starts_at_the_max_day) {
  the_module().run.max_day = make_date_key(2008, 6, 2);
  date_stamp day = date_stamp::make(2009, 1, 5, 9, 30, 0);
  EXPECT_EQ(set_run_mode(RUN_MODE_FREE_REPLAY, &day), 0);
  EXPECT_EQ(day, date_stamp::make(2008, 6, 2, 9, 30, 0));  // the caller's record, time kept
  EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_FREE_REPLAY);
  EXPECT_EQ(the_module().calendar.index.load(), index_of(day_date::make(2008, 6, 2)));
  // set_current_day reports, set_run_mode repeats it (the herald drops the copy).
  EXPECT_EQ(herald.calls(), (std::vector<std::string>{"action alice 1 20080602", "action alice 1 20080602"}));
}

TEST_F(run_mode_test, trading_keeps_todays_orders_and_drops_those_of_another_day_with_their_reservation) {
  database_module_state& m = the_module();
  // 100 at 10.00 holds back 100,000 and 200 commission.
  const std::int64_t cash = 1'234'560;
  const std::int64_t held_back = 100'200;
  struct order_day_case {
    const char* name;
    date_stamp placed, now;
    std::size_t kept;
    std::int64_t available;
  };
  const order_day_case cases[] = {
      {"same day", date_stamp::make(2009, 3, 2, 10, 0, 0), date_stamp::make(2009, 3, 2, 14, 0, 0), 1, cash - held_back},
      {"another day", date_stamp::make(2009, 3, 2, 10, 0, 0), date_stamp::make(2009, 3, 3, 10, 0, 0), 0, cash},
  };
  for (const order_day_case& c : cases) {
    SCOPED_TRACE(c.name);
    the_module().run.run_mode = RUN_MODE_NONE;
    m.pending_orders.clear();
    ASSERT_TRUE(m.store.write_orders({order_placed_on(c.placed)}));
    account_settings saved = default_account_settings(7);
    saved.cash = cash;
    saved.available_cash = cash - held_back;
    ASSERT_TRUE(m.store.write_settings(saved));
    schedule.set(c.now);
    date_stamp day = c.now;
    EXPECT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
    EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_TRADING);
    EXPECT_TRUE(matching_worker_running());
    EXPECT_EQ(+m.settings.cash, cash);  // read from the file
    EXPECT_EQ(m.pending_orders.size(), c.kept);
    std::vector<order_record> on_disk;
    ASSERT_TRUE(m.store.read_orders(&on_disk));
    EXPECT_EQ(on_disk.size(), c.kept);
    stop_matching_worker();
    EXPECT_EQ(+settings_on_disk().available_cash, c.available);
  }
}

TEST_F(run_mode_test, trading_again_answers_two_and_mode_zero_only_reports) {
  date_stamp day = date_stamp::make(2009, 3, 2);
  schedule.set(day);
  ASSERT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
  const std::size_t reports = herald.calls().size();
  EXPECT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 2);
  EXPECT_EQ(herald.calls().size(), reports);  // no report
  EXPECT_EQ(set_run_mode(RUN_MODE_NONE, &day), 0);
  EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_TRADING);
  EXPECT_EQ(herald.calls().size(), reports + 1);

  // Back to free replay: the worker stops and the pending orders are saved.
  the_module().pending_orders = {order_placed_on(day)};
  EXPECT_EQ(set_run_mode(RUN_MODE_FREE_REPLAY, &day), 0);
  EXPECT_FALSE(matching_worker_running());
  EXPECT_TRUE(the_module().pending_orders.empty());
  std::vector<order_record> on_disk;
  ASSERT_TRUE(the_module().store.read_orders(&on_disk));
  EXPECT_EQ(on_disk.size(), 1u);
}

TEST_F(run_mode_test, calendar_listings_of_years_months_and_days) {
  struct listing_case {
    int key;
    std::vector<int> values;
  };
  const listing_case cases[] = {
      {0, {2005, 2006, 2007, 2008, 2009}},
      {int(make_date_key(2008, 0, 0)), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {int(make_date_key(2008, 2, 0)), {1, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 25, 26, 27, 28, 29}},
      {int(make_date_key(2012, 0, 0)), {}},
  };
  for (const listing_case& c : cases) {
    SCOPED_TRACE(c.key);
    int count = -1;
    int* values = list_calendar_dates(c.key, &count);
    EXPECT_EQ(std::vector<int>(values, values + count), c.values);
    EXPECT_EQ(values == nullptr, c.values.empty());
    std::free(values);
  }
}

TEST_F(run_mode_test, the_free_replay_day_advance_stops_at_the_end_of_the_calendar) {
  calendar_state& c = the_module().calendar;
  c.index = c.count() - 2;
  advance_free_replay_day();
  EXPECT_EQ(c.index.load(), c.count() - 1);
  EXPECT_TRUE(messages.empty());
  advance_free_replay_day();
  EXPECT_EQ(c.index.load(), c.count() - 1);
  EXPECT_EQ(messages, std::vector<std::string>{"提示: 交易日结束,请重新选择复盘时间"});
}

TEST_F(run_mode_test, restoring_the_day_reads_the_settings_or_starts_a_new_period) {
  database_module_state& m = the_module();
  // A fund curve without its settings file is an account whose settings
  // went missing: refused, the caller's day and the curve kept.
  m.store.append_fund_point(1);
  the_module().calendar.index = 42;
  date_stamp out = date_stamp::make(2009, 3, 2);
  EXPECT_EQ(restore_account_day(&out), &out);
  EXPECT_EQ(out, date_stamp::make(2009, 3, 2));
  EXPECT_EQ(the_module().calendar.index.load(), 42);
  EXPECT_EQ(m.store.read_fund_curve(nullptr), 1);
  EXPECT_FALSE(account_is_open());
  const auto refused = take_messages();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("setting_alice.db"), std::string::npos) << refused[0];

  // No account at all: a new one, its period on a random day.
  m.store.delete_fund_curve();
  EXPECT_EQ(restore_account_day(&out), &out);
  EXPECT_TRUE(account_is_open());
  const int start = the_module().calendar.index.load();
  EXPECT_GE(start, 100);
  EXPECT_EQ(out, date_of_index(start));
  account_settings saved{};
  ASSERT_TRUE(m.store.read_settings(&saved));
  EXPECT_EQ(+saved.period_start_day, start);
  EXPECT_EQ(+saved.current_day, start);
  EXPECT_EQ(+saved.last_closed_day, start);
  EXPECT_EQ(+saved.period_days, 3);
  EXPECT_EQ(+saved.cash, 10'000'000);
  EXPECT_EQ(m.store.read_fund_curve(nullptr), 0);

  saved.current_day = 5;
  ASSERT_TRUE(m.store.write_settings(saved));
  restore_account_day(&out);
  EXPECT_EQ(the_module().calendar.index.load(), 5);
  EXPECT_EQ(out, date_of_index(5));
}

}  // namespace
