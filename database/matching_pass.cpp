#include "database/matching_pass.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "database/account_resume.h"
#include "database/apply_fill.h"
#include "database/calendar_state.h"
#include "database/matching_rule.h"
#include "database/module_state.h"
#include "database/order_book.h"
#include "database/stock_cache.h"
#include "database/trading_seconds.h"
#include "schedule/schedule_interface.h"

namespace {

// The loaded stock of a handle's code: the handle's own data pointer when it
// is set (the usual case, no search), else a search of the loaded stocks.
// The caller holds stocks_lock.
stock_data* loaded_stock(const stock_handle* handle, std::int32_t code) {
  stock_data* stock = handle ? handle->data.load() : nullptr;
  if (stock && stock->header.code == code) return stock;
  return the_stocks().find_loaded(code);
}

// The handles of the orders' codes ("%06d"). Handles live as long as the
// module and never move, so each code is looked up once and kept in a small
// open-addressing table (a pass asks for one handle per order). Guarded by
// orders_lock, which the pass holds.
class handle_table {
 public:
  stock_handle* find(std::int32_t code) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = index_of(code);; i = (i + 1) & (slots_.size() - 1)) {
      if (!slots_[i].handle) return nullptr;
      if (slots_[i].code == code) return slots_[i].handle;
    }
  }
  void add(std::int32_t code, stock_handle* handle) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = index_of(code);
    while (slots_[i].handle) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {code, handle};
    ++used_;
  }

 private:
  struct slot {
    std::int32_t code = 0;
    stock_handle* handle = nullptr;
  };
  std::size_t index_of(std::int32_t code) const {
    return (std::uint32_t(code) * 2654435761u) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, slot{});
    used_ = 0;
    for (const slot& s : old)
      if (s.handle) add(s.code, s.handle);
  }
  std::vector<slot> slots_;  // size a power of two, at most half full
  std::size_t used_ = 0;
};

stock_handle* handle_of_code(std::int32_t code) {
  static handle_table handles;
  if (stock_handle* handle = handles.find(code)) {
    if (!handle->requested.load(std::memory_order_relaxed)) handle->requested.store(1);  // as every lookup does
    return handle;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  stock_handle* handle = the_stocks().handle_of(text);
  if (handle) handles.add(code, handle);
  return handle;
}

// The matching rule for one order against the ticks its stock holds now.
bool try_fill(schedule_interface* clock, order_record* order, int now, date_stamp day) {
  database_module_state& m = the_module();
  stock_handle* handle = handle_of_code(order->code);
  if (handle) clock->ensure_stock_loaded(handle);  // may load the stock: not under stocks_lock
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
  // The replay clock, looked up once for the pass.
  auto* clock = static_cast<schedule_interface*>(m.host ? m.host->get_module(MODULE_SCHEDULE) : nullptr);
  date_stamp moment{};
  if (!clock || !clock->get_replay_moment(&moment)) return;
  const int now = trading_seconds_of(moment.time_only());
  const date_stamp day = date_of_index(the_calendar().index.load());
  bool filled_any = false;
  for (std::size_t i = 0; i < m.pending_orders.size();) {
    if (!try_fill(clock, &m.pending_orders[i], now, day)) {
      ++i;
      continue;
    }
    const order_record filled = m.pending_orders[i];
    m.pending_orders.erase(m.pending_orders.begin() + std::ptrdiff_t(i));
    m.store.write_orders(m.pending_orders);
    apply_fill(filled);
    filled_any = true;
  }
  if (filled_any) save_account_moment();
  if (now == trading_close_seconds) cancel_all_orders();
}
