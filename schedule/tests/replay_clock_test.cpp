// The replay clock against a recording driver: what it sends and calls, in
// which order, as the replay moves; most tests drive it with advance_by_wall_time
// instead of its thread, so that every step is the test's own.
#include "schedule/replay_clock.h"

#include <gtest/gtest.h>

#include <functional>

#include "database/trading_seconds.h"
#include "schedule/tests/recording_driver.h"

namespace {

using events = std::vector<std::string>;

int at(unsigned hour, unsigned minute, unsigned second = 0) { return trading_seconds_of(hour, minute, second); }

date_stamp moment_of(replay_clock& clock) {
  date_stamp m{};
  EXPECT_TRUE(clock.replay_moment(&m));
  return m;
}

struct clock_fixture : ::testing::Test {
  recording_driver driver;
  replay_clock clock{&driver};

  clock_fixture() { driver.clock = &clock; }

  // Enters a run mode on the calendar day `index` and forgets the events.
  void enter(int mode, int index) {
    date_stamp day = driver.calendar[std::size_t(index)];
    ASSERT_GE(clock.enter_run_mode(mode, &day), 0);
    driver.clear();
  }
};

TEST_F(clock_fixture, before_any_day_the_moment_is_the_calendar_day_at_the_open) {
  driver.set_index(1);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
  driver.calendar.clear();
  date_stamp m{};
  EXPECT_FALSE(clock.replay_moment(&m));
}

TEST_F(clock_fixture, entering_free_replay_frees_the_stocks_before_the_day_start) {
  date_stamp day = date_stamp::make(2010, 1, 5);
  EXPECT_EQ(clock.enter_run_mode(1, &day), 0);
  EXPECT_EQ(driver.events(), (events{"set_run_mode 1 2010-01-05", "free", "start 2010-01-05", "refresh 09:30:00"}));
  const replay_clock_state s = clock.state();
  EXPECT_EQ(s.moment, date_stamp::make(2010, 1, 5, 9, 30, 0));
  EXPECT_EQ(+s.playing, 0);
  EXPECT_EQ(+s.day_running, 1);
  EXPECT_EQ(+s.days_started, 1u);
}

TEST_F(clock_fixture, entering_trading_restores_the_account_day_first_and_twice_changes_nothing) {
  driver.set_index(2);
  date_stamp day{};
  EXPECT_EQ(clock.enter_run_mode(2, &day), 0);
  EXPECT_EQ(day, date_stamp::make(2010, 1, 6));
  EXPECT_EQ(driver.events(), (events{"restore", "set_run_mode 2 2010-01-06", "free", "start 2010-01-06", "refresh 09:30:00"}));
  driver.clear();
  EXPECT_EQ(clock.enter_run_mode(2, &day), 2);
  EXPECT_EQ(driver.events(), events{});
  EXPECT_EQ(clock.enter_run_mode(3, &day), -1);
  EXPECT_EQ(clock.enter_run_mode(1, nullptr), -1);
}

TEST_F(clock_fixture, seeking_forward_checks_every_minute_and_refreshes_at_the_target) {
  enter(1, 0);
  ASSERT_TRUE(clock.seek(at(9, 33, 30)));
  EXPECT_EQ(driver.events(), (events{"check", "check", "check", "refresh 09:33:30"}));
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 9, 33, 30));
  // Across the midday break: 11:29:00 to 13:01:00 is two replayed minutes.
  ASSERT_TRUE(clock.seek(at(11, 29)));
  driver.clear();
  ASSERT_TRUE(clock.seek(at(13, 1)));
  EXPECT_EQ(driver.events(), (events{"check", "check", "refresh 13:01:00"}));
  EXPECT_EQ(driver.count("match"), 0);  // free replay has no matching worker
}

TEST_F(clock_fixture, trading_runs_a_matching_pass_per_minute_only_while_orders_are_pending) {
  enter(2, 0);
  ASSERT_TRUE(clock.seek(at(9, 32)));
  EXPECT_EQ(driver.count("match"), 0);
  driver.pending = true;
  driver.clear();
  ASSERT_TRUE(clock.seek(at(9, 34, 10)));
  EXPECT_EQ(driver.events(), (events{"match 09:33:00", "check", "match 09:34:00", "check", "refresh 09:34:10"}));
}

TEST_F(clock_fixture, the_trading_day_end_matches_at_the_close_then_starts_the_next_day_with_fresh_stocks) {
  enter(2, 0);
  ASSERT_TRUE(clock.seek(at(14, 59)));
  driver.clear();
  ASSERT_TRUE(clock.seek(trading_close_seconds));
  EXPECT_EQ(driver.events(), (events{"refresh 15:00:00", "match 15:00:00", "end", "free", "start 2010-01-05",
                                     "refresh 09:30:00"}));
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
  EXPECT_EQ(+clock.state().days_started, 2u);
  // The period of two days is over at the next close: a new period starts.
  driver.new_period_index = 2;
  ASSERT_TRUE(clock.seek(trading_close_seconds));
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 6, 9, 30, 0));
}

TEST_F(clock_fixture, a_new_trading_period_on_the_day_that_just_ended_starts_that_day_again) {
  enter(2, 1);
  driver.period_days = 1;
  driver.new_period_index = 1;  // the random start falls on the same day
  ASSERT_TRUE(clock.seek(at(14, 59)));
  driver.clear();
  ASSERT_TRUE(clock.seek(trading_close_seconds));
  EXPECT_EQ(driver.events(), (events{"refresh 15:00:00", "match 15:00:00", "end", "free", "start 2010-01-05",
                                     "refresh 09:30:00"}));
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
  EXPECT_EQ(+clock.state().day_ended, 0);
  EXPECT_TRUE(clock.play());
}

TEST_F(clock_fixture, free_replay_at_the_end_of_the_calendar_stays_ended_until_another_day_is_chosen) {
  enter(1, 2);
  ASSERT_TRUE(clock.seek(at(14, 59)));
  driver.clear();
  ASSERT_TRUE(clock.seek(trading_close_seconds));
  EXPECT_EQ(driver.events(), (events{"refresh 15:00:00", "end"}));
  replay_clock_state s = clock.state();
  EXPECT_EQ(+s.day_ended, 1);
  EXPECT_EQ(+s.day_running, 0);
  EXPECT_EQ(+s.trading_seconds, trading_close_seconds);
  EXPECT_FALSE(clock.play());
  EXPECT_FALSE(clock.seek(trading_close_seconds));
  // Back into the day is allowed in free replay, and playing again with it.
  ASSERT_TRUE(clock.seek(at(14, 0)));
  EXPECT_EQ(+clock.state().day_ended, 0);
  EXPECT_TRUE(clock.play());
  // Choosing a day starts it.
  date_stamp day = driver.calendar[0];
  clock.enter_run_mode(1, &day);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 9, 30, 0));
}

TEST_F(clock_fixture, trading_refuses_to_go_back_in_the_day) {
  enter(2, 0);
  ASSERT_TRUE(clock.seek(at(10, 0)));
  EXPECT_FALSE(clock.seek(at(9, 45)));
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 10, 0, 0));
  EXPECT_FALSE(clock.seek(-1));
  EXPECT_FALSE(clock.seek(trading_close_seconds + 1));
}

TEST_F(clock_fixture, without_a_run_mode_nothing_plays_or_moves) {
  EXPECT_FALSE(clock.play());
  EXPECT_FALSE(clock.seek(at(10, 0)));
  clock.advance_by_wall_time(1000);
  EXPECT_EQ(driver.events(), events{});
}

TEST_F(clock_fixture, playing_advances_by_speed_times_elapsed_time_in_whole_seconds) {
  enter(1, 0);
  ASSERT_TRUE(clock.play());
  clock.advance_by_wall_time(400);
  clock.advance_by_wall_time(400);
  EXPECT_EQ(+clock.state().trading_seconds, 0);  // 0.8 s replayed: not yet a second
  clock.advance_by_wall_time(400);
  EXPECT_EQ(+clock.state().trading_seconds, 1);
  ASSERT_TRUE(clock.set_speed(60));
  clock.advance_by_wall_time(100);
  EXPECT_EQ(+clock.state().trading_seconds, 7);
  // A long stall counts as a short one: no leap.
  clock.advance_by_wall_time(60000);
  EXPECT_EQ(+clock.state().trading_seconds, 7 + 60);
  EXPECT_FALSE(clock.set_speed(3));
  EXPECT_EQ(+clock.state().speed, 60);
  clock.pause();
  clock.advance_by_wall_time(1000);
  EXPECT_EQ(+clock.state().trading_seconds, 67);
}

TEST_F(clock_fixture, the_fastest_speed_replays_a_minute_per_step_and_play_until_stops_on_the_dot) {
  enter(1, 0);
  ASSERT_TRUE(clock.set_speed(replay_speed_fastest));
  ASSERT_TRUE(clock.seek(at(9, 30, 20)));
  ASSERT_TRUE(clock.play_until(at(9, 33, 45)));
  clock.advance_by_wall_time(0);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 9, 31, 0));
  clock.advance_by_wall_time(0);
  clock.advance_by_wall_time(0);
  clock.advance_by_wall_time(0);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 9, 33, 45));
  EXPECT_EQ(+clock.state().playing, 0);
  EXPECT_TRUE(clock.wait_until_paused(0));
  EXPECT_FALSE(clock.play_until(at(9, 33, 45)));  // not ahead
}

TEST_F(clock_fixture, playing_until_the_close_pauses_at_the_start_of_the_next_day) {
  enter(1, 0);
  ASSERT_TRUE(clock.set_speed(replay_speed_fastest));
  ASSERT_TRUE(clock.seek(at(14, 58)));
  ASSERT_TRUE(clock.play_until(trading_close_seconds));
  for (int i = 0; i < 3; ++i) clock.advance_by_wall_time(0);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
  EXPECT_EQ(+clock.state().playing, 0);
  clock.advance_by_wall_time(0);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
}

TEST_F(clock_fixture, a_day_changed_elsewhere_is_started_with_fresh_stocks) {
  enter(1, 0);
  ASSERT_TRUE(clock.seek(at(10, 0)));
  driver.set_index(1);  // e.g. the database moved the calendar
  // Until the clock starts it, the new day stands at its open.
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
  driver.clear();
  clock.advance_by_wall_time(20);
  EXPECT_EQ(driver.events(), (events{"free", "start 2010-01-05", "refresh 09:30:00"}));
}

TEST_F(clock_fixture, the_session_ending_leaves_the_clock_standing) {
  enter(2, 0);
  ASSERT_TRUE(clock.play());
  driver.mode = 0;
  clock.advance_by_wall_time(1000);
  EXPECT_EQ(+clock.state().playing, 0);
  EXPECT_EQ(+clock.state().trading_seconds, 0);
}

TEST_F(clock_fixture, stepping_to_the_next_trade_loads_the_stock_and_moves_to_its_time) {
  enter(1, 0);
  driver.next_trade = at(9, 31, 7);
  EXPECT_EQ(clock.step_to_next_trade(reinterpret_cast<stock_handle*>(&driver)), at(9, 31, 7));
  EXPECT_EQ(driver.events(), (events{"load", "refresh 09:30:00", "check", "refresh 09:31:07"}));
  // Ticks sharing this second: one second on.
  EXPECT_EQ(clock.step_to_next_trade(reinterpret_cast<stock_handle*>(&driver)), at(9, 31, 8));
  driver.next_trade = 0;  // no data
  EXPECT_EQ(clock.step_to_next_trade(reinterpret_cast<stock_handle*>(&driver)), -1);
  EXPECT_EQ(clock.step_to_next_trade(nullptr), -1);
  EXPECT_EQ(+clock.state().trading_seconds, at(9, 31, 8));
}

TEST_F(clock_fixture, after_stop_nothing_drives_but_the_moment_still_answers) {
  enter(1, 0);
  clock.stop();
  clock.stop();
  date_stamp day = driver.calendar[1];
  EXPECT_EQ(clock.enter_run_mode(1, &day), -1);
  EXPECT_FALSE(clock.seek(at(10, 0)));
  EXPECT_FALSE(clock.play());
  EXPECT_EQ(driver.events(), events{});
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 9, 30, 0));
}

}  // namespace

// While a change of the account waits to be written, trading stands still;
// a 15:00 pass whose change waits holds the day end until it is written.
TEST_F(clock_fixture, trading_stands_still_while_an_account_change_waits_to_be_written) {
  enter(2, 0);
  ASSERT_TRUE(clock.play());
  driver.write_waiting = true;
  clock.advance_by_wall_time(5000);
  EXPECT_EQ(+clock.state().trading_seconds, 0);
  EXPECT_FALSE(clock.state().playing);
  driver.write_waiting = false;
  ASSERT_TRUE(clock.play());
  clock.advance_by_wall_time(1000);
  EXPECT_EQ(+clock.state().trading_seconds, 1);

  ASSERT_TRUE(clock.seek(at(14, 59)));
  driver.clear();
  driver.write_waiting = true;
  clock.seek(trading_close_seconds);
  EXPECT_EQ(driver.count("end"), 0);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 4, 15, 0, 0));
  clock.advance_by_wall_time(1000);
  EXPECT_EQ(driver.count("end"), 0);
  driver.write_waiting = false;
  clock.advance_by_wall_time(1000);
  EXPECT_EQ(driver.count("end"), 1);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 9, 30, 0));
}

namespace {

TEST_F(clock_fixture, a_resumed_trading_day_stands_at_its_moment_before_anything_reads_it) {
  driver.set_index(1);
  driver.resume_time = at(10, 0);
  date_stamp day{};
  EXPECT_EQ(clock.enter_run_mode(2, &day), 0);
  // No refresh (which writes the moment) ever sees the day's 9:30:00.
  EXPECT_EQ(driver.events(), (events{"restore", "set_run_mode 2 2010-01-05", "free", "start 2010-01-05", "refresh 10:00:00"}));
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 5, 10, 0, 0));
}

TEST_F(clock_fixture, trading_has_the_moment_written_whenever_the_clock_comes_to_stand) {
  enter(2, 0);
  clock.advance_by_wall_time(0);  // the day just started stands at its open
  EXPECT_EQ(driver.events(), events{"settled 09:30:00"});
  driver.clear();
  clock.advance_by_wall_time(20);
  EXPECT_EQ(driver.count("settled"), 0);  // nothing moved since

  // A play target reached: written at once, before the pause is seen.
  ASSERT_TRUE(clock.set_speed(replay_speed_fastest));
  ASSERT_TRUE(clock.play_until(at(10, 0)));
  while (clock.state().playing) clock.advance_by_wall_time(0);
  EXPECT_EQ(driver.events().back(), "settled 10:00:00");
  EXPECT_EQ(driver.count("settled"), 1);

  // A pause while playing, a seek and a step: each written once it stands.
  struct stand_case {
    const char* what;
    std::function<void()> move;
    const char* written;
  };
  const stand_case cases[] = {
      {"pause", [&] {
         ASSERT_TRUE(clock.set_speed(1));
         ASSERT_TRUE(clock.play());
         clock.advance_by_wall_time(3000);  // at most a second of wall time counts: 1 s
         clock.pause();
       }, "settled 10:00:01"},
      {"seek", [&] { ASSERT_TRUE(clock.seek(at(10, 5))); }, "settled 10:05:00"},
      {"step", [&] {
         driver.next_trade = at(10, 6, 30);
         ASSERT_EQ(clock.step_to_next_trade(reinterpret_cast<stock_handle*>(&driver)), at(10, 6, 30));
       }, "settled 10:06:30"},
  };
  for (const stand_case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.clear();
    c.move();
    EXPECT_EQ(driver.count("settled"), 0);  // not while it moves
    clock.advance_by_wall_time(20);
    clock.advance_by_wall_time(20);
    EXPECT_EQ(driver.count("settled"), 1);
    EXPECT_EQ(driver.events().back(), c.written);
  }

  // Free replay keeps no account moment.
  enter(1, 0);
  ASSERT_TRUE(clock.seek(at(11, 0)));
  clock.advance_by_wall_time(20);
  EXPECT_EQ(driver.count("settled"), 0);
}

TEST_F(clock_fixture, a_new_trading_period_waits_at_the_open_of_its_first_day_until_played_on) {
  enter(2, 0);
  driver.period_days = 2;
  driver.new_period_index = 2;
  ASSERT_TRUE(clock.set_speed(replay_speed_fastest));
  ASSERT_TRUE(clock.play());  // no target: it would run through period after period
  for (int step = 0; step < 2000 && clock.state().playing; ++step) clock.advance_by_wall_time(0);
  const replay_clock_state s = clock.state();
  EXPECT_EQ(+s.playing, 0);
  EXPECT_EQ(+s.day_running, 1);
  EXPECT_EQ(s.moment, date_stamp::make(2010, 1, 6, 9, 30, 0));
  EXPECT_EQ(driver.count("end"), 2);  // the period's two days, then the new one started
  EXPECT_EQ(driver.count("start 2010-01-06"), 1);
  // The person plays on.
  ASSERT_TRUE(clock.play());
  clock.advance_by_wall_time(0);
  EXPECT_EQ(moment_of(clock), date_stamp::make(2010, 1, 6, 9, 31, 0));
}

}  // namespace
