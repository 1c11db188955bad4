// A loaded stock's share capital: its float shares on a date. The
// share-capital list is made on first use by whichever operation needs it
// first, and kept with the stock.
#pragma once

#include <vector>

#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"

struct stock_data;

// Makes the stock's share-capital list unless it has one: empty for an
// index; otherwise the share-capital file (kind gb) is brought up to date
// through `access` and read, its records (newest first in the file) kept in
// ascending order. A file that cannot be had gives an empty list, kept like
// any other. The caller holds stocks_lock (or owns a stock not yet listed).
void ensure_float_shares(stock_data& stock, const market_data_access& access);

// The float shares (units of 10,000) of the last record dated on or before
// `date` (time ignored); 0 when there is none. Makes the list first.
int float_shares_on(stock_data& stock, date_stamp date, const market_data_access& access);
