// The real schedule module file through the fake host, with a database
// stand-in: the clock's slots, its thread from MSG_START to MSG_STOP, and
// what the other modules see of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/trading_seconds.h"
#include "schedule/schedule_interface.h"
#include "schedule/tests/database_stub.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"

namespace {

using entries = std::vector<std::string>;

struct schedule_module_fixture : ::testing::Test {
  call_log log;
  database_stub database{&log};
  message_listener listener{&log};
  fake_host host;
  module_library lib{module_file_names[MODULE_SCHEDULE]};
  schedule_interface* schedule = nullptr;

  // The database and the listener are registered before the module is opened; the module's own
  // slot is filled once open() has returned an instance. A failed assertion here skips the test
  // body, but TearDown still runs.
  void SetUp() override {
    host.set_module(MODULE_DATABASE, &database);
    host.set_module(MODULE_GUI, &listener);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    schedule = static_cast<schedule_interface*>(lib.open(&host));
    ASSERT_NE(schedule, nullptr);
    host.set_module(MODULE_SCHEDULE, schedule);
  }
  void TearDown() override {
    // The slot is cleared first so that the host holds no pointer to a closed instance. The
    // schedule pointer is still null when SetUp gave up early, and then nothing is closed.
    host.set_module(MODULE_SCHEDULE, nullptr);
    if (schedule) lib.close(schedule);
  }
  // Uses EXPECT because ASSERT returns without a value, which does not compile in a function that
  // returns one.
  date_stamp moment() {
    date_stamp m{};
    EXPECT_NE(schedule->get_replay_moment(&m), 0);
    return m;
  }
};

TEST_F(schedule_module_fixture, a_free_replay_day_runs_through_the_table_to_its_end_and_the_next_day) {
  date_stamp day = date_stamp::make(2010, 1, 4);
  EXPECT_EQ(schedule->enter_run_mode(1, &day), 0);
  EXPECT_EQ(log.entries(), (entries{"set_run_mode 1", "free", "DAY_START", "refresh"}));
  EXPECT_EQ(moment(), date_stamp::make(2010, 1, 4, 9, 30, 0));

  ASSERT_TRUE(schedule->seek(trading_seconds_of(10, 15, 30)));
  EXPECT_EQ(moment(), date_stamp::make(2010, 1, 4, 10, 15, 30));
  // From 9:30:00 to 10:15:30 is 45 minutes and 30 seconds; the 45 expected checks match the whole
  // minutes in it.
  EXPECT_EQ(listener.checks.load(), 45);
  replay_clock_state state{};
  ASSERT_TRUE(schedule->get_state(&state));
  EXPECT_EQ(+state.trading_seconds, trading_seconds_of(10, 15, 30));
  EXPECT_FALSE(schedule->get_state(nullptr));

  // No MSG_START was sent in this test, so the seek itself has to end the day and open the next
  // one before it returns.
  ASSERT_TRUE(schedule->seek(trading_close_seconds));
  const entries e = log.entries();
  const entries tail(e.end() - 4, e.end());
  EXPECT_EQ(tail, (entries{"DAY_END", "free", "DAY_START", "refresh"}));
  EXPECT_EQ(moment(), date_stamp::make(2010, 1, 5, 9, 30, 0));
}

TEST_F(schedule_module_fixture, the_thread_plays_from_MSG_START_and_MSG_STOP_ends_it) {
  date_stamp day = date_stamp::make(2010, 1, 4);
  schedule->enter_run_mode(1, &day);
  schedule->on_message(MSG_START, 0);
  EXPECT_TRUE(schedule->set_speed(replay_speed_fastest));
  EXPECT_FALSE(schedule->set_speed(7));
  // Even at the fastest speed the clock has to pause exactly on the target, not on some later
  // step.
  ASSERT_TRUE(schedule->play_until(trading_seconds_of(11, 0, 0)));
  EXPECT_TRUE(schedule->wait_until_paused(20000));
  EXPECT_EQ(moment(), date_stamp::make(2010, 1, 4, 11, 0, 0));
  ASSERT_TRUE(schedule->play());
  schedule->on_message(MSG_STOP, 0);  // joins the thread mid-play
  EXPECT_FALSE(schedule->play());
  EXPECT_FALSE(schedule->seek(trading_seconds_of(14, 0, 0)));
  EXPECT_NE(schedule->get_replay_moment(nullptr), 1);
}

TEST_F(schedule_module_fixture, halt_stops_the_clock_before_the_host_does) {
  date_stamp day = date_stamp::make(2010, 1, 4);
  schedule->enter_run_mode(1, &day);
  schedule->on_message(MSG_START, 0);
  ASSERT_TRUE(schedule->play());
  schedule->halt();
  replay_clock_state state{};
  schedule->get_state(&state);
  EXPECT_EQ(+state.playing, 0);
  // A halted clock refuses a new run mode with -1, and the MSG_STOP that follows has to cope with
  // a clock already stopped.
  EXPECT_EQ(schedule->enter_run_mode(1, &day), -1);
  schedule->on_message(MSG_STOP, 0);
}

TEST_F(schedule_module_fixture, slot_33_loads_only_a_handle_without_data_and_stepping_uses_the_next_tick) {
  auto* handle = reinterpret_cast<stock_handle*>(&database);  // opaque to the module
  schedule->ensure_stock_loaded(handle);
  // Of the two calls around this change, just one may reach the stub's load.
  database.handle_state = 0;
  schedule->ensure_stock_loaded(handle);
  const entries calls = log.entries();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "load"), 1);

  date_stamp day = date_stamp::make(2010, 1, 5);
  schedule->enter_run_mode(1, &day);
  database.next_tick = trading_seconds_of(9, 42, 3);
  EXPECT_EQ(schedule->step_to_next_trade(handle), trading_seconds_of(9, 42, 3));
  EXPECT_EQ(moment(), date_stamp::make(2010, 1, 5, 9, 42, 3));
  // With 0 as the next tick there is nothing to step to, and the result is -1 instead of a time.
  database.next_tick = 0;
  EXPECT_EQ(schedule->step_to_next_trade(handle), -1);
}

TEST_F(schedule_module_fixture, entering_trading_restores_the_day_first) {
  database.calendar.index = 1;
  date_stamp day{};
  // The day goes in zeroed and comes back as 5 January, the calendar's entry at index 1; "restore"
  // has to be logged ahead of the mode change.
  EXPECT_EQ(schedule->enter_run_mode(2, &day), 0);
  EXPECT_EQ(day, date_stamp::make(2010, 1, 5));
  EXPECT_EQ(log.entries(), (entries{"restore", "set_run_mode 2", "free", "DAY_START", "refresh"}));
}

// Slots 37 and 38 of the database are appended ones: the clock asks for
// them first, and a database that answers 0 to its code is never called
// there (a seek settles the moment through slot 38 otherwise).
TEST_F(schedule_module_fixture, the_appended_slots_are_called_only_where_the_database_has_them) {
  for (const int slots : {database_slot_count, 0}) {
    SCOPED_TRACE(slots);
    database.slot_count = slots;
    database.replay_stops = 0;
    database.mode = 0;  // each case enters trading
    auto* clock = static_cast<schedule_interface*>(lib.open(&host));  // a clock of its own
    ASSERT_NE(clock, nullptr);
    date_stamp day{};
    ASSERT_EQ(clock->enter_run_mode(2, &day), 0);  // the moment is the account's in trading only
    clock->on_message(MSG_START, 0);
    ASSERT_TRUE(clock->set_speed(replay_speed_fastest));
    ASSERT_TRUE(clock->play_until(trading_seconds_of(10, 0, 0)));  // reaching it settles the moment (slot 38)
    EXPECT_TRUE(clock->wait_until_paused(20000));
    clock->on_message(MSG_STOP, 0);  // the clock's pass, and its settling, are over
    EXPECT_EQ(database.replay_stops.load() > 0, slots > 38);
    lib.close(clock);
  }
}

}  // namespace
