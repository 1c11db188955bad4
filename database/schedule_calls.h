// The two calls the account and the matching make on the replay clock
// (module 5, schedule): the current replay moment and "make this stock's
// data present".
#pragma once

#include "database/date_stamp.h"

struct stock_handle;

// Fills `out` with the current replay moment; false when the clock is not
// there or has no moment (out is then untouched).
bool clock_replay_moment(date_stamp* out);

// Hands the handle to the clock before the stock's data is used (schedule
// slot 33); nothing when the clock is not there or the handle is null.
void clock_ensure_stock_loaded(stock_handle* stock);
