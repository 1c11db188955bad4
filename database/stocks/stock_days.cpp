/*
 * Tells whether a loaded stock has a daily bar on a date, turning down dates before its listing
 * without reading a file.
 */
#include "database/stocks/stock_days.h"

#include <cstdio>

#include "database/market_data/daily_bar_lookup.h"
#include "database/day_date.h"
#include "database/stocks/stock_data.h"
#include "support/code_text.h"

bool stock_has_data_on(stock_data& stock, date_stamp date, const market_data_access& access) {
  // An unknown listing date is zero and so rejects no date here.
  if (day_date::from_stamp(date) < stock.listing_date) return false;
  const std::string code = code_text_of(stock);
  return read_daily_bar(access, date, code.c_str(), nullptr, &stock.daily_files, nullptr, false);
}

std::string code_text_of(const stock_data& stock) {
  return code_text(stock.header.code);
}
