// Intraday bars of one day built from its ticks: the bars of any day from
// its tick file, and the current replay day's bars from the loaded stock's
// one-minute bars plus the latest ticks. Amounts are in cents (chart_bar.h).
// Buckets and stamps: chart_buckets.h.
#pragma once

#include <vector>

#include "database/chart_bar.h"
#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"

struct stock_data;

// Appends the bars of period 0-5 of the moment's day up to the moment:
// from the stock's ticks, or, with no stock, from the day's tick file of
// `code` (read through `access`). Every bucket from the first trade up to
// the bucket holding the moment gets a bar; a bucket without trades gets a
// flat bar at the last traded price, volume 0. A bar is stamped with the
// end of its bucket. `*next_change` (when given) is set to the end of the
// bucket holding the moment, or, when that bucket has no trade up to the
// moment but a later trade falls into it, to that trade's time.
// False (nothing appended) for another period or a tick file that cannot
// be read. The caller holds stocks_lock when a listed stock is given.
bool bars_from_ticks(const market_data_access& access, const char* code, date_stamp moment, const stock_data* stock,
                     int period, std::vector<chart_bar>* bars, date_stamp* next_change);

// Appends the current replay day's bars of period 0-5 up to the moment,
// from the stock's one-minute bars (stock_data::minute_bars) that end by the
// moment and the ticks of the moment's minute; the bar still open at the
// moment is stamped with the end of its bucket. `*next_change` as above.
// False for another period. The caller holds stocks_lock (or owns a stock
// not yet listed).
bool bars_so_far_today(const stock_data& stock, date_stamp moment, int period, std::vector<chart_bar>* bars,
                       date_stamp* next_change);
