// Five-minute bar lookup: the 48 bars of one date from the five-minute file
// (kind m5) of the date's month, brought up to date through `access.fetch`.
#pragma once

#include <vector>

#include "database/bar_record.h"
#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"
#include "database/market_data/market_file_cache.h"

// The month's array is taken from `*stock`, or loaded into it (fetch, read,
// keep the whole 1,348-byte records). When the fetch fails the message
// "加载数据信息 <relative URL> 失败!" is shown and the answer is false; a file
// that cannot be read, or holds a bar outside what the market can hold
// (market_ranges.h), is not kept. A file that failed either way is neither
// asked for, read nor shown again for this stock within the data file
// update's check interval. The record
// dated `date` (time ignored) answers true, its 48 bars inserted at the
// front of `*bars` when given; no such record answers false.
//
// A null `stock` reads the file for this call only. False without any fetch
// when `code` is not a valid code text.
bool read_five_minute_bars(const market_data_access& access, stock_five_minute_cache* stock, date_stamp date,
                           const char* code, std::vector<bar_record>* bars);
