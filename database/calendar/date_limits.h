// The listing dates of every code ("date_limit.db") and the question
// whether a stock has data on a day.
#pragma once

#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"

// Brings "date_limit.db" up to date and puts its records in front of the
// list (records of an earlier sign-in stay behind them). On a failed
// download shows "下载 %s 失败!" with the file's address and leaves the list
// as it was; false then.
bool load_date_limits(const market_data_access& access);

// 1 when the code is not yet listed on `date` (a listing record of it is
// later than the date) or has no daily bar for the date; else 0.
bool is_day_unavailable(const market_data_access& access, date_stamp date, const char* code);
