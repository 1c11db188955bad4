#include "database/account/order_book.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_resume.h"
#include "database/account/apply_fill.h"
#include "database/calendar/date_limits.h"
#include "database/market_data/market_data_access.h"
#include "database/market_data/market_of_code.h"
#include "database/module_state.h"
#include "database/stocks/replay_moment.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_data.h"
#include "database/trading_seconds.h"
#include "platform/message_box.h"
#include "support/code_text.h"

namespace {

constexpr int market_index = 3;  // signin's get_market: an index code

using orders_guard = std::unique_lock<platform::recursive_lock>;

// Shown after the lock is released: a message box may wait for the person.
bool refuse_placement(orders_guard& lock) {
  lock.unlock();
  platform::show_message(database_caption, "挂单失败", platform::MB_OK);
  return false;
}

// An order meets only trades made after it: its cursor starts after the
// last tick the quote had shown, and after every tick at or before the
// placement moment where the quote lags behind it. Without a loaded stock
// the cursor stays unpositioned (-1) and the matching rule positions it.
// Caller holds orders_lock (stocks_lock is taken inside it).
void start_after_shown_trades(order_record* order, const date_stamp& now) {
  database_module_state& m = the_module();
  platform::recursive_guard stocks(m.stocks_lock);
  const stock_data* stock = the_module().stocks.find_loaded(order->code);
  if (!stock || stock->ticks.empty()) return;
  const int t = trading_seconds_of(now);
  const int count = stock->tick_count();
  int shown = stock->current < count ? stock->current : count - 1;
  while (shown + 1 < count && int(stock->ticks[std::size_t(shown + 1)].time) <= t) ++shown;
  order->tick_cursor = shown + 1;
}

bool place(order_record* order, const date_stamp& now, orders_guard& lock) {
  database_module_state& m = the_module();
  order->placed_at = now;
  if (order->side != ORDER_SIDE_BUY && order->side != ORDER_SIDE_SELL) return true;  // nothing to place
  // A share count of zero or less would turn a reservation into a credit.
  if (order->volume <= 0) return refuse_placement(lock);
  // An index is a figure, not a security: it has no book to trade against.
  if (signin_market_lookup(m.host)(order->code) == market_index) return refuse_placement(lock);

  std::int64_t reserved = 0;
  std::vector<position_record> positions;
  if (order->side == ORDER_SIDE_BUY) {
    // The fees are held back with the value: a buy that the cash covers
    // only without them would leave the account owing money once it fills.
    reserved = buy_reservation_of(*order, m.settings);
    if (m.settings.available_cash - reserved < 0) return refuse_placement(lock);  // equal is accepted
  } else {
    // The available volume read back is already net of the pending sells
    // and, in T+1, of today's buys.
    m.store.read_positions(&positions, m.t_plus_one_in_force);
    bool held = false;
    for (position_record& p : positions) {
      if (p.code != order->code) continue;
      if (std::int64_t(p.available_volume) - order->volume < 0) return refuse_placement(lock);
      p.available_volume -= order->volume;
      held = true;
    }
    // Nothing to sell is a refusal like any other.
    if (!held) return refuse_placement(lock);
  }
  start_after_shown_trades(order, now);
  bool written;
  {
    account_change change;
    if (order->side == ORDER_SIDE_BUY) {
      m.settings.available_cash -= reserved;
      m.store.write_settings(m.settings);
    } else {
      m.store.write_positions(positions);
    }
    m.pending_orders.push_back(*order);
    m.store.write_orders(m.pending_orders);
    save_account_moment();
    written = change.commit();
  }
  return written ? true : refuse_placement(lock);
}

bool is_order_side(std::int32_t side) { return side == ORDER_SIDE_BUY || side == ORDER_SIDE_SELL; }

// Removes the pending orders `matches` selects and gives each its own
// reservation back. The caller holds a change (account_change.h), so the
// orders and what they reserved go in one step; each file is written once
// however many orders go. Answers how many.
template <typename Predicate>
int cancel_where(Predicate matches) {
  database_module_state& m = the_module();
  std::vector<order_record> kept;
  kept.reserve(m.pending_orders.size());
  int cancelled = 0;
  bool buys = false;
  bool sells = false;
  for (const order_record& order : m.pending_orders) {
    if (!is_order_side(order.side) || !matches(order)) {
      kept.push_back(order);
      continue;
    }
    ++cancelled;
    if (order.side == ORDER_SIDE_BUY) {
      m.settings.available_cash = saturating_add(m.settings.available_cash, buy_reservation_of(order, m.settings));
      buys = true;
    } else {
      sells = true;
    }
  }
  if (cancelled == 0) return 0;
  m.pending_orders = std::move(kept);
  m.store.write_orders(m.pending_orders);
  if (buys) m.store.write_settings(m.settings);
  if (sells) {
    // Available volume is re-derived from the orders file on reading.
    std::vector<position_record> positions;
    if (m.store.read_positions(&positions, m.t_plus_one_in_force)) m.store.write_positions(positions);
  }
  return cancelled;
}

}  // namespace

bool submit_order(order_record* order, int action) {
  if (!order) return false;
  database_module_state& m = the_module();
  const std::string code = code_text(order->code);
  date_stamp now{};
  if (!replay_moment(&now)) return false;
  if (is_day_unavailable(module_data_access(m.host), now, code.c_str())) return false;
  ensure_stock_loaded(the_module().stocks.handle_of(code.c_str()));

  // A change that waits to be written is tried at the person's command;
  // while it waits, the account takes no other.
  if (retry_account_write(true)) return false;
  orders_guard lock(m.orders_lock);
  order->tick_cursor = -1;
  if (action == ORDER_ACTION_PLACE) return place(order, now, lock);
  if (action == ORDER_ACTION_CANCEL) {
    // Every order of that second goes, each refunding its own amounts (the
    // passed record's amounts could differ from those of another order
    // placed in the same second).
    const date_stamp placed_at = order->placed_at;
    account_change change;
    const bool cancelled = cancel_where([&](const order_record& o) { return o.placed_at == placed_at; }) > 0;
    if (cancelled) save_account_moment();
    return change.commit() && cancelled;
  }
  return false;
}

void cancel_all_orders() {
  database_module_state& m = the_module();
  account_change change;  // the whole cancellation, one change
  cancel_where([](const order_record&) { return true; });
  m.pending_orders.clear();  // orders of no known side go too, with nothing to refund
  m.store.write_orders(m.pending_orders);
  m.store.write_today_trades({});
}

void cancel_orders_of_code(std::int32_t code, bool sells_only) {
  account_change change;
  cancel_where([&](const order_record& o) { return o.code == code && (!sells_only || o.side == ORDER_SIDE_SELL); });
}

void reconcile_available_cash() {
  database_module_state& m = the_module();
  account_change change;
  std::int64_t reserved = 0;
  for (const order_record& o : m.pending_orders)
    if (o.side == ORDER_SIDE_BUY) reserved = saturating_add(reserved, buy_reservation_of(o, m.settings));
  std::int64_t available = m.settings.cash - reserved;
  if (available < 0) available = 0;
  if (available == m.settings.available_cash) return;
  m.settings.available_cash = available;
  m.store.write_settings(m.settings);
}

order_record* copy_pending_orders(int* count) {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  const std::size_t n = m.pending_orders.size();
  if (count) *count = 0;
  if (n == 0) return nullptr;
  auto* copy = static_cast<order_record*>(std::malloc(n * sizeof(order_record)));
  if (!copy) return nullptr;
  std::memcpy(copy, m.pending_orders.data(), n * sizeof(order_record));
  if (count) *count = static_cast<int>(n);
  return copy;
}
