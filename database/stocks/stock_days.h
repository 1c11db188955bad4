// Which days a loaded stock has data on, and its code text.
#pragma once

#include <string>

#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"

struct stock_data;

// A stock has no data on a date before its listing date, nor on a date its
// daily file has no bar for (the daily file of the year is read into the
// stock's cache on first use, brought up to date through `access` then).
// The caller holds stocks_lock, or owns a stock not yet listed.
bool stock_has_data_on(stock_data& stock, date_stamp date, const market_data_access& access);

// The six-digit code text of the stock ("%06d" of its code number).
std::string code_text_of(const stock_data& stock);
