// What the stocks need of the replay: the current replay moment from the
// schedule module (slot 3), its "make sure this stock is loaded" (slot 33),
// and the current replay day of the trading calendar. The module's host
// (module_state.h) reaches the schedule module.
#pragma once

#include "database/date_stamp.h"

struct stock_handle;

// Fills `*out` with the current replay moment; false (out untouched) when
// the schedule module is missing or does not answer.
bool replay_moment(date_stamp* out);
// The current replay moment, or the current replay day at 9:30:00 when the
// schedule module does not answer.
date_stamp replay_moment_or_day_start();
// Passes the handle to schedule slot 33, after which its stock is loaded.
// Nothing without a schedule module. Call holding no lock of the stocks:
// the schedule module loads through load_stock.
void ensure_stock_loaded(stock_handle* handle);
// The current replay day (calendar_index) with zero time; all zero for an
// empty calendar.
date_stamp current_day_date();
