// The schedule module's operation table (module 5): the replay clock.
//
// The other modules call slot 3 and slot 33. Slots 4 to 13 are the clock's
// own, for the user interface; slots 2 and 14 to 32 answer neutrally and
// keep slot 33 where its callers expect it. The clock's slots have neutral
// bodies here (false, -1, nothing), so that a stand-in that only gives
// other modules' tests a replay moment need not spell them out.
//
// Every operation may be called from any thread. Those that drive the
// replay (seek, step_to_next_trade, enter_run_mode) call the database and
// broadcast the day messages on the caller's thread, so a caller must not
// hold a lock that some module's message handling takes.
#pragma once

#include <cstdint>

#include "database/date_stamp.h"
#include "module_api/module_api.h"
#include "schedule/replay_clock_state.h"

struct stock_handle;

class schedule_interface : public super_interface {
 public:
  // slot 0: destructor; slot 1: on_message.
  virtual void reserved_2() {}  // slot 2
  // slot 3: fills `out` with the current replay moment (date of the current
  // replay day and time of day); answers non-zero on success, 0 when the
  // database has no calendar.
  virtual std::uint8_t get_replay_moment(date_stamp* out) = 0;
  // slot 4: plays at the current speed; false in run mode 0, after a day
  // that ended without a next one, and after halt.
  virtual bool play() { return false; }
  // slot 5: pauses.
  virtual void pause() {}
  // slot 6: replayed seconds per second, one of replay_speeds (1, 2, 5, 10,
  // 30, 60, or replay_speed_fastest); false for any other value.
  virtual bool set_speed(std::int32_t) { return false; }
  // slot 7: moves the replay to a time of day (trading seconds 0..14400) of
  // the current day, with the day's checks, matching passes and, at 14400,
  // the day end on the way; backwards only in free replay. Pauses.
  virtual bool seek(std::int32_t) { return false; }
  // slot 8: moves the replay to the stock's next trade; answers its time in
  // trading seconds, or -1 (no data today, no later trade). Pauses.
  virtual std::int32_t step_to_next_trade(stock_handle*) { return -1; }
  // slot 9: copies the clock's state; false for a null `out`.
  virtual bool get_state(replay_clock_state*) { return false; }
  // slot 10: enters free replay (1) of `day` or trading (2, the account's
  // day restored into `day`) and starts that day paused at 9:30:00;
  // answers the database's set_run_mode result, -1 when refused.
  virtual std::int32_t enter_run_mode(std::int32_t, date_stamp*) { return -1; }
  // slot 11: plays and pauses by itself at a time of day (1..14400; 14400
  // pauses at the start of the next day).
  virtual bool play_until(std::int32_t) { return false; }
  // slot 12: blocks until the clock is paused, at most `timeout_ms`; true
  // when paused.
  virtual bool wait_until_paused(std::int32_t) { return false; }
  // slot 13: stops the clock for good before the program ends: pauses,
  // lets a step in progress finish and joins the clock's thread. Afterwards
  // nothing drives the replay any more; slot 3 still answers.
  virtual void halt() {}
  virtual void reserved_14() {}  // slot 14
  virtual void reserved_15() {}  // slot 15
  virtual void reserved_16() {}  // slot 16
  virtual void reserved_17() {}  // slot 17
  virtual void reserved_18() {}  // slot 18
  virtual void reserved_19() {}  // slot 19
  virtual void reserved_20() {}  // slot 20
  virtual void reserved_21() {}  // slot 21
  virtual void reserved_22() {}  // slot 22
  virtual void reserved_23() {}  // slot 23
  virtual void reserved_24() {}  // slot 24
  virtual void reserved_25() {}  // slot 25
  virtual void reserved_26() {}  // slot 26
  virtual void reserved_27() {}  // slot 27
  virtual void reserved_28() {}  // slot 28
  virtual void reserved_29() {}  // slot 29
  virtual void reserved_30() {}  // slot 30
  virtual void reserved_31() {}  // slot 31
  virtual void reserved_32() {}  // slot 32
  // slot 33: called before a stock's data is used; when it returns the
  // handle's stock data is present (loaded for the current replay day).
  virtual void ensure_stock_loaded(stock_handle* stock) = 0;
};
