// replay_clock: the time of day of the replay and everything that moves it.
//
// A replay day runs from 9:30:00 (trading seconds 0) to 15:00:00 (14400).
// The clock starts a day with MSG_DAY_START once the trading calendar's
// current day differs from the day it last started (a new free-replay day,
// a restored or new trading period, or the calendar moved on at day end),
// freeing the loaded stocks first so that everything afterwards loads that
// day's data. While the day runs it sends MSG_DAY_CHECK once per replayed
// minute, refreshes the loaded stocks' quotes after each advance and, in
// trading mode, has a matching pass run once per replayed minute while
// orders are pending (a pass over an empty book changes nothing) and always
// at 15:00:00, before MSG_DAY_END. After MSG_DAY_END the database has moved
// the calendar on and the next day starts at once. In trading that day may
// be the one that just ended (a new period's random start can fall on it):
// it starts again all the same; a trading period's first day (a new period
// begun at the day end) then waits paused at 9:30:00, after its start,
// until the person plays on. In free replay, when the calendar has not
// moved (its end), the day stays ended at 15:00:00 until the person chooses
// another day.
//
// Run mode 0 (none) has no day to replay: the clock then stands still.
//
// In trading mode the database writes the moment about once a wall-clock
// second while the clock steps (on the refreshes); whenever the clock comes
// to a stand after moving (a pause, a play target reached, a seek, a step,
// a resumed day) its thread has the driver write it once more, within one
// thread period, so that a kill loses at most the last wall-clock second.
//
// Locks. The state lock guards the fields below and is never held while the
// driver is called, so replay_moment and state can be called from any
// thread at any time, also from inside a driver call (the database asks for
// the replay moment while it holds its own locks). The drive lock
// serialises every sequence that drives the other modules (advancing,
// starting and ending days, changing the run mode); it is recursive because
// advancing ends the day and ending the day starts the next one.
//
// Threads: start() runs the clock's own thread, which plays; stop() halts
// all driving for good and joins it. Waiting operations wake on stop().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "database/date_stamp.h"
#include "schedule/replay_clock_state.h"
#include "schedule/replay_driver.h"

class replay_clock {
 public:
  // `driver` must outlive the clock.
  explicit replay_clock(replay_driver* driver);
  ~replay_clock();  // stop()
  replay_clock(const replay_clock&) = delete;
  replay_clock& operator=(const replay_clock&) = delete;

  // Starts the clock's thread; does nothing when it runs or after stop().
  void start();
  // Pauses, lets a drive in progress finish, refuses every later drive,
  // wakes the waiters and joins the thread. Safe to repeat and to call
  // from several threads at once (each returns once the thread has ended);
  // when called on the clock's own thread (from inside a broadcast) it
  // does not join.
  void stop();

  // The current replay moment: the calendar's current day and the clock's
  // time of day in it. A day the clock has not started yet is at 9:30:00.
  // False when there is no calendar.
  bool replay_moment(date_stamp* out);
  replay_clock_state state();

  // Plays at the current speed. False in run mode 0, after the day ended
  // without a next one, and after stop().
  bool play();
  // Plays and pauses by itself on reaching `trading_seconds` (1..14400 and
  // later than now); 14400 pauses after the day end, at the start of the
  // next day. False as play(), or for a target not ahead.
  bool play_until(int trading_seconds);
  void pause();
  // One of replay_speeds; false for any other value.
  bool set_speed(int speed);

  // Moves the replay to `trading_seconds` of the current day (0..14400) on
  // the caller's thread, with everything a played stretch does on the way
  // (checks, matching passes, the day end at 14400). Backwards only in free
  // replay: a trading account must not see a stretch of the day twice.
  // False when refused. Pauses the clock.
  bool seek(int trading_seconds);
  // Moves the replay to the stock's next trade after the current moment
  // (loading the stock first). Answers the new time in trading seconds, or
  // -1 when the stock has no data today or no later trade. Pauses.
  int step_to_next_trade(stock_handle* stock);

  // Enters a run mode and starts its day at 9:30:00, paused: mode 1 frees
  // replay of `day` (set_run_mode(1, day)); mode 2 restores the account's
  // day into `day` (restore_account_day), then set_run_mode(2, day), and
  // the day resumes at the time of day the restored stamp carries (the
  // moment the account reached; 0:00:00 or 9:30:00 start at 9:30:00, 15:00
  // stops a second before so that the day end still runs); while
  // already trading it answers 2 and changes nothing. Answers
  // set_run_mode's result, or -1 for another mode, a null day or after
  // stop().
  int enter_run_mode(int mode, date_stamp* day);

  // Blocks until the clock is paused (or stopped), at most `timeout_ms`.
  // True when paused.
  bool wait_until_paused(int timeout_ms);

  // What the thread does after `elapsed_ms` of wall-clock time; tests call
  // it directly instead of starting the thread.
  void advance_by_wall_time(std::uint64_t elapsed_ms);

 private:
  // The calendar's current day and the packed moment, read as a pair that
  // belongs together; false when the calendar has no current day.
  bool consistent_day_and_moment(date_stamp* day, std::uint64_t* packed);
  void thread_main();
  // The rest runs with drive_lock_ held.
  bool follow_calendar_day();  // starts the calendar's day when it is not the started one; false in mode 0
  // Starts `day` (MSG_DAY_START at 9:30:00), then stands at `resume_at`
  // when that is later (a resumed trading day); pauses on a trading
  // period's first day.
  void begin_day(const date_stamp& day, int resume_at);
  void advance_to(int target);
  void end_day();
  void set_time(int trading_seconds);
  void stand_at_day_end();
  void set_paused();
  // Has the driver write the moment when it moved since the last time
  // (trading mode only).
  void settle_moment();

  replay_driver* driver_;
  std::recursive_mutex drive_lock_;

  std::mutex state_lock_;
  std::condition_variable changed_;  // playing, stop or days_started changed
  bool playing_ = false;
  bool halted_ = false;
  int speed_ = 1;
  int stop_at_ = -1;
  bool day_ended_ = false;
  // The 15:00 pass could not be written: the day end is broadcast once the
  // account's waiting change is on disk. Guarded by drive_lock_.
  bool day_end_owed_ = false;
  // The moment moved since the driver last wrote it at a stand-still.
  // Guarded by drive_lock_.
  bool moment_unsettled_ = false;
  std::uint32_t days_started_ = 0;
  std::uint64_t carry_ = 0;  // replayed milliseconds not yet a whole second
  // The started day's date key in the high half, its time of day in the
  // low half; read without the state lock by replay_moment.
  std::atomic<std::uint64_t> moment_{0};

  std::thread thread_;  // started under state_lock_, joined under join_lock_
  std::atomic<std::thread::id> thread_id_{};
  std::mutex join_lock_;
  std::atomic<bool> thread_stop_{false};
};
