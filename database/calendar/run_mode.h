// Run modes and the replay day: free replay of a day the user picks, or
// trading over periods that start on a random day.
#pragma once

#include "database/date_stamp.h"

// Enters free replay (1) or trading (2); any other mode only reports.
// `day` is the caller's record: in free replay a date after g_max_day is
// rewritten to g_max_day. Answers 2 at once when asked for trading while
// trading, -1 when there is no account to trade on (see open_account) or
// the matching thread cannot be made (the run mode stays as it was), else
// 0. Call holding no lock (it may wait for the matching worker).
int set_run_mode(int mode, date_stamp* day);

// The distinct years (key 0), months of a year (key year*65536), or trading
// days of a month (key year*65536 + month*256) of the calendar, ascending,
// in a new malloc'd buffer (null when none) with `*count` values.
int* list_calendar_dates(int key, int* count);

// Opens the account (open_account): reads the settings file and makes its
// current day the replay day (a random day when it is 0); where no account
// exists a new one starts a period on a random day. Writes the replay day
// to `out`; a refused account (damaged, held elsewhere, nobody signed in)
// leaves `out` and every file untouched.
date_stamp* restore_account_day(date_stamp* out);

// The trading day before `date`'s index; all zero for the first day.
date_stamp previous_trading_day(date_stamp date);

// The settings part of an account reset: defaults with a random start day
// for the period, the settings file written, the fund curve deleted.
// The caller holds orders_lock.
void reset_account_settings();
