// The stock loader: makes a stock ready to be quoted and charted on the
// current replay day. It makes the data files the charts will need
// available locally, going back from the replay day over as many trading
// days with data as the chart history settings ask for
// (chart_history_settings.h), then builds the stock data object: the day's
// ticks, one-minute and five-minute bars, the previous day's summary, the
// average volume per minute of up to five preceding days, the float shares
// and a first quote.
#pragma once

#include "database/market_data/market_data_access.h"

struct stock_data;

// Loads the stock of a code text and answers it, listed in the
// loaded-stocks list, with the code's handle pointing at it. A stock listed
// already is only brought to the current replay moment; no file is touched.
// Null when a data file could not be brought up to date through `access`
// (the message "下载 <address> 失败!" is shown) or the code text is not a
// code (1 to 10 digits).
//
// A load lists its stock only when the replay day (calendar_index) is still
// the one it began on; when the day changed meanwhile it drops what it built
// and answers the code's stock listed for the new day, or null.
//
// Two threads loading one code at the same time may both build an object,
// but only the first one listed stays; the other answers that one.
// Takes loader_lock, then stocks_lock, only to search and to add to the
// list; the files are read with no lock held. Call holding no lock of the
// stocks (stock_cache.h). The answer may be read only while holding
// stocks_lock.
stock_data* load_stock_data(const char* code, const market_data_access& access);
