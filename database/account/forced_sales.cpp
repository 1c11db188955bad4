#include "database/account/forced_sales.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_resume.h"
#include "database/account/apply_fill.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/market_data/daily_bar_lookup.h"
#include "database/account/ex_rights_day.h"
#include "database/market_data/market_data_access.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/stocks/replay_moment.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_operations.h"
#include "database/trading_seconds.h"
#include "support/code_text.h"

namespace {


// Books the sale of `position` at `price` and removes it from `positions`
// (the caller writes the files). The caller holds orders_lock.
void book_sale(std::vector<position_record>* positions, std::size_t at, price3 price, date_stamp when,
               std::int32_t volume) {
  database_module_state& m = the_module();
  const position_record p = (*positions)[at];
  order_record sale{};
  sale.code = p.code;
  sale.side = ORDER_SIDE_SELL;
  sale.limit = price;
  sale.volume = volume;
  sale.tick_cursor = -1;
  sale.fill_price = price;
  sale.filled_at = when;
  std::int64_t transfer_fee = 0;
  std::int64_t delta = compute_cash_delta(&sale, m.settings, m.costs, &transfer_fee);
  // The account does not choose this sale: it is charged at most what it
  // brings and the free cash there is, and what is not charged is not
  // recorded as charged.
  const std::int64_t free_cash = m.settings.available_cash;
  if (delta < 0 && -delta > free_cash) {
    std::int64_t waived = -delta - free_cash;
    const std::int64_t off_tax = std::min<std::int64_t>(waived, sale.stamp_tax);
    sale.stamp_tax = std::int32_t(sale.stamp_tax - off_tax);
    waived -= off_tax;
    const std::int64_t off_fee = std::min<std::int64_t>(waived, transfer_fee);
    transfer_fee -= off_fee;
    sale.commission = std::int32_t(sale.commission - (waived - off_fee));
    delta = -free_cash;
  }
  m.settings.cash = saturating_add(m.settings.cash, delta);
  m.settings.available_cash = saturating_add(m.settings.available_cash, delta);
  m.store.append_history(trade_of(sale, delta), std::int32_t(transfer_fee));
  if (volume >= p.total_volume) {
    positions->erase(positions->begin() + std::ptrdiff_t(at));
  } else {
    (*positions)[at].total_volume = p.total_volume - volume;
  }
}

// Shares of `code` bought on the replay day and still held (today's trades
// file): they were not held at the previous close. Caller holds orders_lock.
std::int64_t bought_today(std::int32_t code) {
  std::vector<trade_record> today;
  the_module().store.read_today_trades(&today);
  std::int64_t held = 0;
  for (const trade_record& t : today) {
    if (t.code != code) continue;
    if (t.side == ORDER_SIDE_BUY) held += t.volume;
    if (t.side == ORDER_SIDE_SELL) held -= t.volume;
  }
  return held < 0 ? 0 : held;
}

// The close of the last daily bar from calendar index `from` down to
// `down_to` (one look when `from` is not above it); false when none.
bool last_close(const market_data_access& access, const std::string& code, int from, int down_to, price3* close) {
  for (int i = from;; --i) {
    bar_record bar{};
    if (read_daily_bar(access, date_of_index(i), code.c_str(), &bar, nullptr, nullptr, false)) {
      *close = bar.close;
      return true;
    }
    if (i <= down_to || i <= 0) return false;
  }
}

// The previous trading day's close of a stock, as the daily chart shows it
// without price adjustment; false when the chart has no bar. The
// calendar's adjustment switch is the front ends' (each sets it for its
// own chart under its lock): this read names its adjustment instead and
// leaves the switch alone.
bool previous_close(const std::string& code, price3* close, date_stamp* when) {
  stock_handle* handle = the_module().stocks.handle_of(code.c_str());
  if (handle && !handle->data.load()) ensure_stock_loaded(handle);
  chart_info info{};
  chart_bar* bars = stock_ops::get_chart_bars_with(
      handle, PERIOD_DAY, with_trading_time(current_day_date(), trading_open_seconds), 1, &info,
      bar_adjustment::unadjusted);
  const bool found = bars && info.count > 0;
  if (found) {
    *close = bars[0].close;
    *when = bars[0].stamp.date_only();
    when->set_time(15, 0, 0);
  }
  std::free(bars);
  return found;
}

}  // namespace

std::vector<position_record> positions_in_order() {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  std::vector<position_record> positions;
  m.store.read_positions(&positions, m.t_plus_one_in_force);
  return positions;
}

// Sells the shares of `code` held at the previous close (not those bought
// on the replay day) at the previous trading day's close, at the average
// price when there is no such bar. The price is read before the change:
// within the day start's change (orders_lock held) from the local copies
// only (stock_operations reads through data_access_here). Its pending sells are cancelled and the
// sale booked under one hold of orders_lock, so that no sell placed in
// between can reserve shares that are being sold.
void sell_at_previous_close(std::int32_t code) {
  const std::string text = code_text(code);
  price3 price{};
  date_stamp when{};
  const bool found = previous_close(text, &price, &when);
  if (!found) when = replay_moment_or_day_start();

  // The cancellations and the sale: one change.
  database_module_state& m = the_module();
  account_change change;
  cancel_orders_of_code(code, true);
  std::vector<position_record> positions;
  m.store.read_positions(&positions, m.t_plus_one_in_force);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i].code != code) continue;
    const std::int64_t held_before = std::int64_t(positions[i].total_volume) - bought_today(code);
    if (held_before > 0)
      book_sale(&positions, i, found ? price : positions[i].avg_price, when, std::int32_t(held_before));
    break;
  }
  m.store.write_positions(positions);
  m.store.write_settings(m.settings);
}

bool liquidate_position(std::int32_t code) {
  const date_stamp when = replay_moment_or_day_start();
  const std::string text = code_text(code);
  database_module_state& m = the_module();
  // The price is looked up before the change takes orders_lock: a caller
  // without the lock may download the daily files it needs there; the day
  // start's change (holding it) reads the local copies its preparation
  // brought.
  int from = 0, down_to = 0;
  {
    platform::recursive_guard guard(m.orders_lock);
    from = m.settings.last_closed_day;
    down_to = m.settings.period_start_day;
  }
  price3 close{};
  const bool closed = last_close(data_access_here(m.host), text, from, down_to, &close);

  // The cancellations and the sale under one hold of orders_lock: a sell
  // placed in between would reserve shares that are about to go.
  account_change change;
  cancel_orders_of_code(code, false);
  std::vector<position_record> positions;
  m.store.read_positions(&positions, m.t_plus_one_in_force);
  if (positions.empty()) return false;  // the change of the cancellations ends with the scope
  for (std::size_t i = 0; i < positions.size();) {
    if (positions[i].code != code) {
      ++i;
      continue;
    }
    // No bar at all in the period (a stock suspended throughout): the
    // average price stands in, so that the sale still completes.
    const price3 price = closed ? close : positions[i].avg_price;
    book_sale(&positions, i, price, when, positions[i].total_volume);
  }
  m.store.write_settings(m.settings);
  m.store.write_positions(positions);
  return change.commit();
}

void liquidate_all_positions() {
  for (const position_record& p : positions_in_order()) liquidate_position(p.code);
}
