#include "database/stocks/bar_turnover.h"

#include "database/stocks/stock_data.h"
#include "database/stocks/stock_float_shares.h"

void add_turnover(std::vector<chart_bar>* bars, stock_data& stock, const market_data_access& access) {
  ensure_float_shares(stock, access);
  for (chart_bar& bar : *bars) {
    int shares = 0;
    for (const gb_record& r : stock.float_shares) {
      if (r.date.date_key() > bar.stamp.date_key()) break;
      shares = r.float_shares;
    }
    bar.turnover = shares != 0 ? double(bar.volume) / shares : 0.0;
  }
}
