// replay_driver: what the replay clock drives. The module's driver forwards
// to the database module and the host; tests put a recording one in.
//
// The clock calls these while holding its drive lock (never its state
// lock), so an implementation may take its own locks and may call back into
// the clock's read-only operations (the replay moment), but must not call
// an operation of the clock that drives (seek, enter_run_mode, ...).
#pragma once

#include "database/date_stamp.h"

struct stock_handle;

class replay_driver {
 public:
  virtual ~replay_driver() = default;

  // The run mode: 0 none, 1 free replay, 2 trading.
  virtual int run_mode() = 0;
  // The trading calendar's current day; false when there is no calendar.
  virtual bool current_day(date_stamp* out) = 0;
  // Frees every loaded stock (database slot 9).
  virtual void free_stocks() = 0;
  // Brings every loaded stock's quote to the current replay moment (slot 6).
  virtual void refresh_stocks() = 0;
  // Whether any order is pending (slot 21).
  virtual bool has_pending_orders() = 0;
  // Whether a change of the account waits to be written (database slot
  // 37, which also retries it every 5 s): trading stands still meanwhile.
  virtual bool account_write_waiting() = 0;
  // One matching pass, waited for (slot 14). Only called in trading mode,
  // where the matching worker runs.
  virtual void run_matching() = 0;
  // Sends a message code to every module (parameter 0).
  virtual void broadcast(int code) = 0;
  // Database slots 27 and 31.
  virtual int set_run_mode(int mode, date_stamp* day) = 0;
  virtual void restore_account_day(date_stamp* out) = 0;
  // Makes sure the handle's stock is loaded for the current replay day.
  virtual void ensure_loaded(stock_handle* stock) = 0;
  // Trading seconds of the stock's next trade after its quote's current
  // tick (database slot 34 with 0); 0 without stock data.
  virtual int next_trade_time(stock_handle* stock) = 0;
  // The replay stopped moving in trading mode (a pause, a play target
  // reached, a seek or a step, a resumed day): the account writes the
  // moment reached now (database slot 38).
  virtual void moment_settled() = 0;
  // Whether the trading account's current day is the first day of its
  // trading period (the settings' current day is the period's start).
  virtual bool period_first_day() = 0;
};
