// The trading calendar object handed out by database slot 10: a face on
// the module-wide calendar_state.
#pragma once

#include "database/trading_calendar.h"

class database_interface;

// Creates a new calendar object. The first call (per module load) keeps
// `host` and `database`, seeds the run-time generator with the time, runs
// load_server_list (which may end the process) and sets the price
// adjustment switch to 1; later calls only make a new face.
// The caller owns the object (delete it through its virtual destructor).
trading_calendar* create_trading_calendar(host_interface* host, database_interface* database);

// The operations of the calendar object on the module-wide calendar, for
// the module's own use.
date_stamp pick_random_start_day();
// Makes the date's day current (in free replay never past g_max_day) and
// sends one usage report; false when it is no trading day.
bool set_current_day(date_stamp date);
// The trading day after `date`; false after the last one (or for a
// non-trading day after the first one, whose index is the last).
bool next_trading_day(date_stamp date, date_stamp* out);
