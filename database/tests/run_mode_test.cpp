// Run modes and the replay day on a calendar and account files made here.
#include "database/run_mode.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>

#include "database/calendar_state.h"
#include "database/day_handlers.h"
#include "database/matching_worker.h"
#include "database/module_state.h"
#include "database/run_state.h"
#include "database/tests/recording_modules.h"
#include "platform/message_box.h"
#include "schedule/schedule_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

namespace {

class schedule_stub final : public schedule_interface {
 public:
  date_stamp moment{};
  std::uint8_t get_replay_moment(date_stamp* out) override {
    *out = moment;
    return 1;
  }
  void ensure_stock_loaded(stock_handle*) override {}
};

// Every weekday from `first` to `last` (inclusive), as a calendar.
std::vector<day_date> weekdays(day_date first, day_date last) {
  std::vector<day_date> days;
  std::tm t{};
  t.tm_year = first.year - 1900;
  t.tm_mon = first.month - 1;
  t.tm_mday = first.day;
  t.tm_hour = 12;
  for (;;) {
    std::mktime(&t);
    day_date d = day_date::make(unsigned(t.tm_year + 1900), unsigned(t.tm_mon + 1), unsigned(t.tm_mday));
    if (d > last) break;
    if (t.tm_wday != 0 && t.tm_wday != 6) days.push_back(d);
    ++t.tm_mday;
  }
  return days;
}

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

class run_mode_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "data");
    setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
    host.set_module(MODULE_HERALD, &herald);
    host.set_module(MODULE_SIGNIN, &user);
    host.set_module(MODULE_SCHEDULE, &schedule);
    database_module_state& m = the_module();
    m.host = &host;
    m.store.set_user("alice");
    m.pending_orders.clear();
    m.settings = default_account_settings(0);
    calendar_state& c = the_calendar();
    c.host = &host;
    c.days = weekdays(day_date::make(2005, 1, 4), day_date::make(2009, 12, 31));
    c.index = 0;
    the_run_state().run_mode = RUN_MODE_NONE;
    the_run_state().max_day = c.days.back().key();
    platform::set_message_presenter(&record_message, this);
  }
  void TearDown() override {
    platform::set_message_presenter(nullptr, nullptr);
    if (matching_worker_running()) stop_matching_worker();
    the_module().host = nullptr;
    the_calendar().host = nullptr;
    the_calendar().days.clear();
    the_run_state().run_mode = RUN_MODE_NONE;
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  static int record_message(void* self, const char* caption, const char* text, unsigned) {
    static_cast<run_mode_test*>(self)->messages.push_back(std::string(caption) + ": " + text);
    return platform::IDOK;
  }
  int index_of(day_date d) const { return index_of_date(d.to_stamp()); }

  test_support::scratch_dir dir;
  fake_host host;
  recording_herald herald;
  fake_signin user{"alice"};
  schedule_stub schedule;
  std::vector<std::string> messages;
};

TEST_F(run_mode_test, previous_trading_day_of_the_first_day_a_saturday_and_a_monday) {
  const auto& days = the_calendar().days;
  EXPECT_EQ(previous_trading_day(days.front().to_stamp()), date_stamp{});
  EXPECT_EQ(previous_trading_day(date_stamp::make(2008, 3, 1)), days[days.size() - 2].to_stamp());  // Saturday
  EXPECT_EQ(previous_trading_day(date_stamp::make(2008, 3, 3, 14, 0, 0)), date_stamp::make(2008, 2, 29));
}

TEST_F(run_mode_test, free_replay_past_the_max_day_starts_at_the_max_day) {
  the_run_state().max_day = make_date_key(2008, 6, 2);
  date_stamp day = date_stamp::make(2009, 1, 5, 9, 30, 0);
  EXPECT_EQ(set_run_mode(RUN_MODE_FREE_REPLAY, &day), 0);
  EXPECT_EQ(day, date_stamp::make(2008, 6, 2, 9, 30, 0));  // the caller's record, time kept
  EXPECT_EQ(the_run_state().run_mode.load(), RUN_MODE_FREE_REPLAY);
  EXPECT_EQ(the_calendar().index.load(), index_of(day_date::make(2008, 6, 2)));
  // set_current_day reports, set_run_mode repeats it (the herald drops the copy).
  EXPECT_EQ(herald.calls(), (std::vector<std::string>{"action alice 1 20080602", "action alice 1 20080602"}));
}

TEST_F(run_mode_test, trading_keeps_todays_orders_and_drops_those_of_another_day) {
  database_module_state& m = the_module();
  struct order_day_case {
    const char* name;
    date_stamp placed, now;
    std::size_t kept;
  };
  const order_day_case cases[] = {
      {"same day", date_stamp::make(2009, 3, 2, 10, 0, 0), date_stamp::make(2009, 3, 2, 14, 0, 0), 1},
      {"another day", date_stamp::make(2009, 3, 2, 10, 0, 0), date_stamp::make(2009, 3, 3, 10, 0, 0), 0},
  };
  for (const order_day_case& c : cases) {
    SCOPED_TRACE(c.name);
    the_run_state().run_mode = RUN_MODE_NONE;
    m.pending_orders.clear();
    ASSERT_TRUE(m.store.write_orders({order_placed_on(c.placed)}));
    account_settings saved = default_account_settings(7);
    saved.cash = 123456;
    ASSERT_TRUE(m.store.write_settings(saved));
    schedule.moment = c.now;
    date_stamp day = c.now;
    EXPECT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
    EXPECT_EQ(the_run_state().run_mode.load(), RUN_MODE_TRADING);
    EXPECT_TRUE(matching_worker_running());
    EXPECT_EQ(+m.settings.cash, 123456);  // read from the file
    EXPECT_EQ(m.pending_orders.size(), c.kept);
    std::vector<order_record> on_disk;
    ASSERT_TRUE(m.store.read_orders(&on_disk));
    EXPECT_EQ(on_disk.size(), c.kept);
    stop_matching_worker();
  }
}

TEST_F(run_mode_test, trading_again_answers_two_and_mode_zero_only_reports) {
  date_stamp day = date_stamp::make(2009, 3, 2);
  schedule.moment = day;
  ASSERT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
  const std::size_t reports = herald.calls().size();
  EXPECT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 2);
  EXPECT_EQ(herald.calls().size(), reports);  // no report
  EXPECT_EQ(set_run_mode(RUN_MODE_NONE, &day), 0);
  EXPECT_EQ(the_run_state().run_mode.load(), RUN_MODE_TRADING);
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
  calendar_state& c = the_calendar();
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
  m.store.append_fund_point(1);
  date_stamp out{};
  EXPECT_EQ(restore_account_day(&out), &out);  // no settings file: a new period
  const int start = the_calendar().index.load();
  EXPECT_GE(start, 100);
  EXPECT_EQ(out, date_of_index(start));
  account_settings saved{};
  ASSERT_TRUE(m.store.read_settings(&saved));
  EXPECT_EQ(+saved.period_start_day, start);
  EXPECT_EQ(+saved.current_day, start);
  EXPECT_EQ(+saved.last_closed_day, start);
  EXPECT_EQ(+saved.period_days, 3);
  EXPECT_EQ(+saved.cash, 10'000'000);
  EXPECT_EQ(m.store.read_fund_curve(nullptr), 0);  // the old curve went with the old period

  saved.current_day = 5;
  ASSERT_TRUE(m.store.write_settings(saved));
  restore_account_day(&out);
  EXPECT_EQ(the_calendar().index.load(), 5);
  EXPECT_EQ(out, date_of_index(5));
}

}  // namespace
