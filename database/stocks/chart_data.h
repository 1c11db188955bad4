// The chart data operation (database slot 2) on a stock at hand: the bars of
// one period over the moment's day and a number of earlier trading days
// with data, ending at the moment.
#pragma once

#include <vector>

#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"
#include "database/stocks/price_adjustment.h"

struct stock_data;

// The bars, in time order, of period 0-6 (chart_bar.h) for the moment's day
// and `days` earlier trading days on which the stock has data (fewer when
// its listing day comes first), with amounts x 100 (1/10000 yuan), daily
// volume spikes filtered (period 5), turnover, and prices adjusted for the
// corporate actions that took effect by the current replay day when
// `choice` adjusts (price_adjustment.h: by default the calendar's switch,
// read once per call); weekly bars (period 6) are merged from the daily
// bars as adjusted. `*info` is zeroed, then
// gets the count, the next-change time and the ex-rights flag. No bars for
// a stock whose present flag is 0 or another period.
//
// Files are read through `access`; earlier days' one-minute bars come from
// the_module().past_minutes once built. Takes stocks_lock for its whole run
// (the caller may hold it; the stock must be listed or owned by the caller).
std::vector<chart_bar> chart_bars_of(stock_data& stock, int period, date_stamp moment, unsigned days,
                                     chart_info* info, const market_data_access& access,
                                     bar_adjustment choice = bar_adjustment::calendar_switch);
