#include "database/account/matching_pass.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

#include "database/account/account_resume.h"
#include "database/account/account_change.h"
#include "database/account/apply_fill.h"
#include "database/calendar/calendar_state.h"
#include "database/account/matching_rule.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/stocks/stock_cache.h"
#include "database/trading_seconds.h"
#include "schedule/schedule_interface.h"
#include "support/code_text.h"

namespace {

// The loaded stock of a handle's code: the handle's own data pointer when it
// is set (the usual case, no search), else a search of the loaded stocks.
// The caller holds stocks_lock.
stock_data* loaded_stock(const stock_handle* handle, std::int32_t code) {
  stock_data* stock = handle ? handle->data.load() : nullptr;
  if (stock && stock->header.code == code) return stock;
  return the_module().stocks.find_loaded(code);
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
  stock_handle* handle = the_module().stocks.handle_of(code_text(code).c_str());
  if (handle) handles.add(code, handle);
  return handle;
}

// The orders of one stock in a pass, by their places in the pending list,
// and the lowest cursor among them after the last pass (-1: not known, or
// an order not positioned yet). `highest_buy` and `lowest_sell` bound the
// limits of its buy and sell orders: a trade at or above every buy limit
// and at or below every sell limit fills none of them.
struct stock_group {
  std::int32_t code = 0;
  stock_handle* handle = nullptr;
  std::vector<std::size_t> orders;
  int lowest_cursor = -1;
  bool has_buy = false, has_sell = false;
  price3 highest_buy{}, lowest_sell{};

  bool may_fill_on(price3 trade) const {
    return (has_buy && trade < highest_buy) || (has_sell && trade > lowest_sell);
  }
};

// The pending orders grouped by code in order of first appearance, each
// group's orders in placement order. Kept from pass to pass while the
// pending list has not changed (its change count stands) and the replay
// moves forward within one day (most passes), so a pass over unchanged
// orders neither hashes nor compares them; a moment earlier than the last
// pass's, or another day, regroups, since the kept cursors belong to later
// trades.
// Guarded by orders_lock.
class pass_groups {
 public:
  // The groups are the first `used()` of the answer.
  std::vector<stock_group>& build(const pending_order_list& orders, date_stamp day, int now) {
    const bool moved_back = !(day == day_) || now < now_;
    day_ = day;
    now_ = now;
    if (!moved_back && grouped_ && orders.changes() == changes_) return groups_;
    grouped_ = true;
    changes_ = orders.changes();
    for (stock_group& g : groups_) {
      g.orders.clear();
      g.lowest_cursor = -1;
      g.has_buy = g.has_sell = false;
    }
    used_ = 0;
    slots_.assign(slot_count_for(orders.size()), -1);
    for (std::size_t i = 0; i < orders.size(); ++i) {
      const std::int32_t code = orders[i].code;
      std::size_t at = std::size_t(std::uint32_t(code) * 2654435761u) & (slots_.size() - 1);
      while (slots_[at] >= 0 && groups_[std::size_t(slots_[at])].code != code) at = (at + 1) & (slots_.size() - 1);
      if (slots_[at] < 0) {
        if (used_ == groups_.size()) groups_.emplace_back();
        stock_group& g = groups_[used_];
        g.code = code;
        g.handle = handle_of_code(code);
        slots_[at] = int(used_++);
      }
      stock_group& g = groups_[std::size_t(slots_[at])];
      g.orders.push_back(i);
      const order_record& o = orders[i];
      if (o.side == ORDER_SIDE_BUY && (!g.has_buy || o.limit > g.highest_buy)) {
        g.has_buy = true;
        g.highest_buy = o.limit;
      } else if (o.side == ORDER_SIDE_SELL && (!g.has_sell || o.limit < g.lowest_sell)) {
        g.has_sell = true;
        g.lowest_sell = o.limit;
      }
    }
    return groups_;
  }
  std::size_t used() const { return used_; }

 private:
  static std::size_t slot_count_for(std::size_t n) {
    std::size_t size = 16;
    while (size < n * 2) size *= 2;
    return size;
  }
  std::vector<stock_group> groups_;
  bool grouped_ = false;
  std::uint64_t changes_ = 0;  // the list's change count when it was grouped
  date_stamp day_{};  // the day and moment of the last pass
  int now_ = INT_MIN;
  std::vector<int> slots_;
  std::size_t used_ = 0;
};

}  // namespace

void run_matching_pass() {
  database_module_state& m = the_module();
  // The replay clock, looked up once for the pass.
  auto* clock = static_cast<schedule_interface*>(m.host ? m.host->get_module(MODULE_SCHEDULE) : nullptr);
  date_stamp moment{};
  if (!clock || !clock->get_replay_moment(&moment)) return;
  const int now = trading_seconds_of(moment.time_only());
  static pass_groups grouping;  // under orders_lock
  // The stocks of pending orders that are not loaded are handed to the
  // clock before the pass, holding no lock of the account: a load may
  // download, and placements, cancellations and quotes go on meanwhile.
  // An order whose stock is still not loaded when the pass runs stays
  // pending. (The grouping is kept while the list does not change, so
  // the pass below finds it made.)
  std::vector<stock_handle*> unloaded;
  {
    platform::recursive_guard orders(m.orders_lock);
    const date_stamp day = date_of_index(the_module().calendar.index.load());
    std::vector<stock_group>& all = grouping.build(m.pending_orders, day, now);
    for (std::size_t n = 0; n < grouping.used(); ++n)
      if (const stock_group& g = all[n]; g.handle && !g.handle->data.load()) unloaded.push_back(g.handle);
  }
  for (stock_handle* handle : unloaded) clock->ensure_stock_loaded(handle);

  platform::recursive_guard orders(m.orders_lock);
  // While a change waits to be written the orders stay pending.
  if (retry_account_write(false)) return;
  const date_stamp day = date_of_index(the_module().calendar.index.load());

  std::vector<stock_group>& all = grouping.build(m.pending_orders, day, now);
  const std::size_t group_count = grouping.used();

  // The rule over every order under one hold of stocks_lock (the loader
  // replaces and free_all_fenshi_stock frees the ticks under it); a stock
  // whose orders all wait for a later trade is passed over.
  std::vector<std::size_t> filled;
  {
    platform::recursive_guard stocks(m.stocks_lock);
    for (std::size_t n = 0; n < group_count; ++n) {
      stock_group& g = all[n];
      stock_data* stock = loaded_stock(g.handle, g.code);
      if (!stock || stock->ticks.empty()) {
        g.lowest_cursor = -1;
        continue;
      }
      const tick_record* ticks = stock->ticks.data();
      const std::size_t count = stock->ticks.size();
      // No order of the stock has a trade to look at yet.
      if (g.lowest_cursor >= 0 && (std::size_t(g.lowest_cursor) >= count || int(ticks[g.lowest_cursor].time) > now))
        continue;
      // Every order positioned: the new trades are read once for the whole
      // group. When none of them can fill any of its orders, each order's
      // cursor moves past them, as the rule itself would move it.
      if (g.lowest_cursor >= 0) {
        std::size_t next = std::size_t(g.lowest_cursor);
        while (next < count && int(ticks[next].time) <= now && !g.may_fill_on(ticks[next].price)) ++next;
        if (next >= count || int(ticks[next].time) > now) {
          int lowest = INT_MAX;
          for (std::size_t i : g.orders) {
            order_record& o = m.pending_orders[i];
            if (std::size_t(o.tick_cursor) < next) o.tick_cursor = int(next);
            lowest = std::min(lowest, int(o.tick_cursor));
          }
          g.lowest_cursor = lowest;
          continue;
        }
      }
      int lowest = INT_MAX;
      for (std::size_t i : g.orders) {
        order_record& o = m.pending_orders[i];
        const bool waits = o.tick_cursor >= 0 &&
                           (std::size_t(o.tick_cursor) >= count || int(ticks[o.tick_cursor].time) > now);
        if (!waits && match_order(&o, ticks, count, now, day)) filled.push_back(i);
        lowest = std::min(lowest, int(o.tick_cursor));
      }
      g.lowest_cursor = lowest;
    }
  }

  // The pass's fills and the moment reached are one change: the filled
  // orders leave the book together and are booked in placement order. When
  // the change cannot be written the orders stay pending as they were (a
  // filled order's cursor still stands before its trade).
  std::sort(filled.begin(), filled.end());
  if (!filled.empty()) {
    account_change change;
    std::vector<order_record> booked;
    std::vector<order_record> kept;
    kept.reserve(m.pending_orders.size() - filled.size());
    for (std::size_t i = 0, k = 0; i < m.pending_orders.size(); ++i) {
      if (k < filled.size() && filled[k] == i) {
        booked.push_back(m.pending_orders[i]);
        ++k;
      } else {
        kept.push_back(m.pending_orders[i]);
      }
    }
    m.pending_orders = std::move(kept);
    m.store.write_orders(m.pending_orders);
    for (const order_record& order : booked) apply_fill(order);
    save_account_moment();
    if (!change.commit()) return;
  }
  if (now == trading_close_seconds) cancel_all_orders();
}
