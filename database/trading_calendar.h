// The trading calendar object the database hands out (database slot 10).
// Its state is module-wide: every such object sees the same calendar.
// Dates are passed by value; their time fields are ignored.
#pragma once

#include "database/date_stamp.h"
#include "module_api/module_api.h"

class trading_calendar : public super_interface {
 public:
  // slot 0: destructor; slot 1: on_message (ignores every code).
  // slot 2: the price-adjustment switch.
  virtual int get_price_adjustment() = 0;
  // slot 3
  virtual void set_price_adjustment(int value) = 0;
  // slot 4: a random start day for trading mode; `unused` is ignored.
  virtual date_stamp* pick_random_start_day(date_stamp* out, int unused) = 0;
  // slot 5: the current replay day.
  virtual date_stamp* current_day_date(date_stamp* out) = 0;
  // slot 6: the calendar index of a date.
  virtual int index_of_date(date_stamp date) = 0;
  // slot 7: makes `date` the current day; false when it is no trading day.
  virtual bool set_current_day(date_stamp date) = 0;
  // slot 8: the trading day after `date`.
  virtual bool next_trading_day(date_stamp date, date_stamp* out) = 0;
  // slot 9: base URL of the data server in use, or null.
  virtual const char* current_data_host() = 0;
};
