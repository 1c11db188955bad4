// Loading the ticks of one day of one stock from its tick file (kind fenbi).
#pragma once

#include <vector>

#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"
#include "database/tick_record.h"

struct stock_data;

// Reads the ticks of (`date`, `code`) into `*ticks` (appended), bringing the
// tick file up to date through `access` first.
//
// With a stock: a date before its listing date, or one without a daily bar,
// has no data (false; the stock's state becomes STOCK_DATA_MISSING unless it
// is STOCK_NOT_LISTED). So does a tick file that cannot be brought up to
// date. Otherwise the state becomes STOCK_READY, and when `*ticks` holds
// records already nothing more is read (true).
//
// Then the tick file is read and decoded: true when its content starts with
// the tick magic (the records appended in file order), false otherwise, and
// false (nothing appended) when its ticks lie outside what the market can
// hold (market_ranges.h).
// The caller holds stocks_lock, or owns a stock not yet listed.
bool load_ticks(const market_data_access& access, date_stamp date, const char* code,
                std::vector<tick_record>* ticks, stock_data* stock);
