// The bars of an earlier trading day from the stored files: intraday bars
// merged from the day's 48 five-minute bars, or the day's daily bar.
// Amounts in cents (chart_bar.h).
#pragma once

#include <vector>

#include "database/chart_bar.h"
#include "database/market_data/market_data_access.h"

struct stock_data;

// Appends the bars of calendar day `day` (an index) of `code`:
//   kind 1-4: 5-, 15-, 30- or 60-minute bars, merging groups of 1, 3, 6 or
//             12 five-minute bars (open: first non-zero open; close: last
//             non-zero close; high and low over the non-zero prices; volume
//             and amount summed), stamped with the end time of the group's
//             last five-minute bar; a group without any close is dropped;
//   kind 5:   the daily bar, stamped with the date (time zero), turnover 0.
// The files are read into the stock's caches through `access`. False when
// the day has no such record, or for another kind. The caller holds
// stocks_lock (or owns a stock not yet listed).
bool bars_of_past_day(const market_data_access& access, stock_data& stock, int day, const char* code, int kind,
                      std::vector<chart_bar>* bars);
