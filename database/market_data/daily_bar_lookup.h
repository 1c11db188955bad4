// Daily bar lookups: the bar of one date from the daily file (kind day) of
// the date's year, brought up to date through `access.fetch` first.
#pragma once

#include "database/bar_record.h"
#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"
#include "database/market_data/market_file_cache.h"

// The bar of `date` (time fields ignored) for the code text `code`.
//
// With a stock cache: the year's array is taken from `*stock`, or loaded
// into it (fetch, read, keep the whole records). When the fetch fails, the
// message "加载数据信息 <relative URL> 失败!" is shown and the answer is
// false; a file that cannot be read, or holds a record outside what the
// market can hold (market_ranges.h), is not kept. A file that failed either
// way is neither asked for, read nor shown again for this stock within the
// data file update's check interval (the stock cache remembers it). The first record of the array equal to the date answers true
// (bar copied to `*bar` when given); a later record or the end answers
// false. `index` and `check_only` are not used on this path.
//
// Without a stock: the file is fetched (a failure is not reported), then
// the module-wide `shared` cache is used under its lock; a file holding a
// record outside market_ranges.h counts as unreadable there as well. With `check_only`
// the answer is false and the cache is left as it was. Otherwise the cache
// is refilled when it holds another path (or nothing); only a file that was
// read is kept. The search starts at the estimate ((month-1)*30+day)/7*5
// (at most the last record) and walks down or up. Found: `*bar`, `*index`
// (its position) and true. Not found: `*index` is the position of the first
// record later than the date (0 before the first record, -1 after the
// last) and false; with no records, false and `*index` untouched.
//
// False without any fetch when `code` is not a valid code text.
bool read_daily_bar(const market_data_access& access, date_stamp date, const char* code, bar_record* bar,
                    stock_daily_cache* stock, int* index, bool check_only, shared_daily_cache& shared);

// The same with the module's shared daily cache (the_module().daily_cache,
// module_state.h).
bool read_daily_bar(const market_data_access& access, date_stamp date, const char* code, bar_record* bar,
                    stock_daily_cache* stock, int* index, bool check_only);

// The search of the lookup without a stock over the ascending, non-empty
// `records`, from the estimate on: true with `*position` the position of the
// record dated `date`, or false with `*position` the position of the first
// record later than it (0 before the first record, -1 after the last).
bool find_daily_record(const std::vector<daily_record>& records, date_stamp date, int* position);
