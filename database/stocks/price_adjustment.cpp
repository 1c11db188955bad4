#include "database/stocks/price_adjustment.h"

#include <cmath>
#include <string>

#include "database/calendar/calendar_state.h"
#include "database/market_data/data_file_path.h"
#include "database/ex_record.h"
#include "database/market_data/market_file_readers.h"
#include "database/module_state.h"
#include "database/stocks/replay_moment.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/stock_days.h"

namespace {

constexpr std::int64_t max_price_cents = 65535 * 100 + 99;

price3 adjusted(price3 price, const ex_record& action) {
  return price3::from_cents(adjust_price_cents(price.in_cents(), action.operation, action.operand));
}

}  // namespace

bool ensure_actions(stock_data& stock, const market_data_access& access) {
  if (stock.has_actions) return true;
  stock.actions.clear();
  if (!stock.is_index()) {
    const std::string code = code_text_of(stock);
    std::string local, url;
    if (!data_file_path(date_stamp{}, code.c_str(), data_kind::ex, access.market, &local, &url)) return false;
    if (!access.fetch || !access.fetch(local, url)) return false;
    read_ex_file(local, &stock.actions);
  }
  stock.has_actions = true;
  return true;
}

std::int64_t adjust_price_cents(std::int64_t v, int operation, double x) {
  double result = 0;
  switch (operation) {
    case EX_ADD: result = double(v) + std::trunc(x * 100); break;
    case EX_SUBTRACT: result = double(v) + std::trunc(x * -100); break;
    case EX_MULTIPLY: result = std::trunc(double(v) * x); break;
    case EX_DIVIDE:
      if (x == 0) return v;
      result = std::trunc(double(v) / x);
      break;
    default: return v;
  }
  if (!std::isfinite(result)) return v;
  if (result < 0) return 0;
  if (result > double(max_price_cents)) return max_price_cents;
  return static_cast<std::int64_t>(result);
}

bool adjusts_prices(bar_adjustment choice) {
  switch (choice) {
    case bar_adjustment::adjusted: return true;
    case bar_adjustment::unadjusted: return false;
    case bar_adjustment::calendar_switch: break;
  }
  return the_module().calendar.price_adjustment.load() == 1;
}

std::vector<chart_bar> adjust_prices(stock_data* stock, const std::vector<chart_bar>& bars,
                                     const market_data_access& access, bar_adjustment choice) {
  std::vector<chart_bar> out = bars;
  if (!adjusts_prices(choice) || !stock) return out;
  if (!ensure_actions(*stock, access) || stock->actions.empty()) return out;
  const date_key today = current_day_date().date_key();
  for (chart_bar& bar : out) {
    const date_key bar_day = bar.stamp.date_key();
    for (const ex_record& action : stock->actions) {
      const date_key when = action.date.date_key();
      if (when <= bar_day || when > today) continue;
      bar.open = adjusted(bar.open, action);
      bar.close = adjusted(bar.close, action);
      bar.high = adjusted(bar.high, action);
      bar.low = adjusted(bar.low, action);
    }
  }
  return out;
}
