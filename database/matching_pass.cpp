#include "database/matching_pass.h"

#include <cstdio>
#include <mutex>

#include "database/apply_fill.h"
#include "database/calendar_state.h"
#include "database/matching_rule.h"
#include "database/module_state.h"
#include "database/order_book.h"
#include "database/schedule_calls.h"
#include "database/stock_cache.h"
#include "database/trading_seconds.h"

namespace {

// The loaded stock of a handle's code: the handle's own data pointer when it
// is set (the usual case, no search), else a search of the loaded stocks.
// The caller holds stocks_lock.
stock_data* loaded_stock(const stock_handle* handle, std::int32_t code) {
  stock_data* stock = handle ? handle->data.load() : nullptr;
  if (stock && stock->header.code == code) return stock;
  return the_stocks().find_loaded(code);
}

// The matching rule for one order against the ticks its stock holds now.
bool try_fill(order_record* order, int now, date_stamp day) {
  database_module_state& m = the_module();
  char code[16];
  std::snprintf(code, sizeof code, "%06d", order->code);
  stock_handle* handle = the_stocks().handle_of(code);
  clock_ensure_stock_loaded(handle);  // may load the stock: not under stocks_lock
  // The stock loader replaces and free_all_fenshi_stock frees the ticks
  // under stocks_lock, so the rule sees one consistent list.
  platform::recursive_guard stocks(m.stocks_lock);
  stock_data* stock = loaded_stock(handle, order->code);
  if (!stock || stock->ticks.empty()) return false;
  return match_order(order, stock->ticks.data(), stock->ticks.size(), now, day);
}

}  // namespace

void run_matching_pass() {
  database_module_state& m = the_module();
  platform::recursive_guard orders(m.orders_lock);
  date_stamp moment{};
  if (!clock_replay_moment(&moment)) return;
  const int now = trading_seconds_of(moment.time_only());
  const date_stamp day = date_of_index(the_calendar().index.load());
  for (std::size_t i = 0; i < m.pending_orders.size();) {
    if (!try_fill(&m.pending_orders[i], now, day)) {
      ++i;
      continue;
    }
    const order_record filled = m.pending_orders[i];
    m.pending_orders.erase(m.pending_orders.begin() + std::ptrdiff_t(i));
    m.store.write_orders(m.pending_orders);
    apply_fill(filled);
  }
  if (now == trading_close_seconds) cancel_all_orders();
}
