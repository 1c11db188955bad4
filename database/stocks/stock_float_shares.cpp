/*
 * Builds a stock's share-capital list once and finds the float shares for a date by scanning that
 * list.
 */
#include "database/stocks/stock_float_shares.h"

#include <algorithm>
#include <string>

#include "database/market_data/data_file_path.h"
#include "database/market_data/market_file_readers.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/stock_days.h"

void ensure_float_shares(stock_data& stock, const market_data_access& access) {
  if (stock.has_float_shares) return;
  // Set before the file is tried, so a failed fetch or read is kept as an empty list and not tried
  // again.
  stock.has_float_shares = true;
  stock.float_shares.clear();
  if (stock.is_index()) return;
  const std::string code = code_text_of(stock);
  std::string local, url;
  if (!data_file_path(date_stamp{}, code.c_str(), data_kind::gb, access.market, &local, &url)) return;
  if (!access.fetch || !access.fetch(local, url)) return;
  std::vector<gb_record> records;
  if (!read_gb_file(local, &records)) return;
  stock.float_shares.assign(records.rbegin(), records.rend());
}

int float_shares_on(stock_data& stock, date_stamp date, const market_data_access& access) {
  ensure_float_shares(stock, access);
  int shares = 0;
  // The last match wins, which needs ascending dates: with 100 from 2019 and 150 from 2021, a date
  // in 2020 gives 100.
  for (const gb_record& r : stock.float_shares)
    if (r.date.date_key() <= date.date_key()) shares = r.float_shares;
  return shares;
}
