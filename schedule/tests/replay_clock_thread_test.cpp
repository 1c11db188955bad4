// The replay clock's own thread, with other threads reading it meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "database/trading_seconds.h"
#include "schedule/replay_clock.h"
#include "schedule/tests/recording_driver.h"

namespace {

// The clock's own thread plays the calendar through while other threads
// read the moment and the state, as the database's worker and the user
// interface do; the moments of one day only move forward, every day starts
// after its stocks were freed, and stop() ends it all mid-play.
TEST(replay_clock_thread, plays_days_through_while_others_read_and_stops_mid_play) {
  recording_driver driver;
  driver.calendar.clear();
  for (unsigned d = 4; d <= 8; ++d) driver.calendar.push_back(date_stamp::make(2010, 1, d));
  replay_clock clock(&driver);
  driver.clock = &clock;
  date_stamp first = driver.calendar[0];
  ASSERT_EQ(clock.enter_run_mode(1, &first), 0);
  clock.start();
  ASSERT_TRUE(clock.set_speed(replay_speed_fastest));
  ASSERT_TRUE(clock.play());

  std::atomic<bool> done{false};
  std::atomic<int> backwards{0};
  std::thread reader([&] {
    date_stamp last{};
    while (!done) {
      date_stamp m{};
      clock.replay_moment(&m);
      if (same_date(m, last) && m < last) ++backwards;
      last = m;
      (void)clock.state();
    }
  });
  // Wait until the last day ended: the clock then pauses by itself.
  EXPECT_TRUE(clock.wait_until_paused(20000));
  done = true;
  reader.join();
  EXPECT_EQ(backwards.load(), 0);
  const replay_clock_state s = clock.state();
  EXPECT_EQ(+s.day_ended, 1);
  EXPECT_EQ(+s.days_started, 5u);
  EXPECT_EQ(s.moment, date_stamp::make(2010, 1, 8, 15, 0, 0));
  // Play the last day again from 10:00 and stop while it runs.
  ASSERT_TRUE(clock.seek(trading_seconds_of(10, 0, 0)));
  ASSERT_TRUE(clock.play());
  clock.stop();
  EXPECT_EQ(+clock.state().playing, 0);

  const std::vector<std::string> e = driver.events();
  for (std::size_t i = 0; i < e.size(); ++i)
    if (e[i].rfind("start ", 0) == 0) {
      ASSERT_GE(i, 1u);
      EXPECT_EQ(e[i - 1], "free");
    }
  EXPECT_EQ(std::count(e.begin(), e.end(), "end"), 5);
}

TEST(replay_clock_thread, waiting_for_a_pause_wakes_on_stop) {
  recording_driver driver;
  replay_clock clock(&driver);
  date_stamp day = driver.calendar[0];
  clock.enter_run_mode(1, &day);
  clock.start();
  ASSERT_TRUE(clock.play());  // speed 1: a day takes hours
  std::thread stopper([&] { clock.stop(); });
  EXPECT_TRUE(clock.wait_until_paused(20000));
  stopper.join();
}

TEST(replay_clock_thread, two_threads_stopping_at_once_both_return_once_it_ended) {
  // The quit command and a termination signal halt the clock together.
  for (int round = 0; round < 20; ++round) {
    recording_driver driver;
    replay_clock clock(&driver);
    date_stamp day = driver.calendar[0];
    clock.enter_run_mode(1, &day);
    clock.start();
    ASSERT_TRUE(clock.play());
    std::thread first([&] { clock.stop(); });
    std::thread second([&] { clock.stop(); });
    first.join();
    second.join();
    EXPECT_FALSE(clock.play());
  }
}

}  // namespace
