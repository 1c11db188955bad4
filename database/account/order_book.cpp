#include "database/account/order_book.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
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
// `reason` (GBK) follows the refusal when there is one to give.
bool refuse_placement(orders_guard& lock, const std::string& reason = std::string()) {
  lock.unlock();
  const std::string text = reason.empty() ? std::string("挂单失败") : "挂单失败: " + reason;
  platform::show_message(database_caption, text.c_str(), platform::MB_OK);
  return false;
}

// The highest price a sell of `code` can fill at on the replay day: a sell
// fills at its limit or at a better bid, and only against the day's ticks.
// The limit when no ticks are loaded (nothing fills then). Caller holds
// orders_lock (stocks_lock is taken inside it).
price3 highest_sell_fill(std::int32_t code, price3 limit) {
  database_module_state& m = the_module();
  platform::recursive_guard stocks(m.stocks_lock);
  const stock_data* stock = the_module().stocks.find_loaded(code);
  price3 high = limit;
  if (!stock) return high;
  for (const tick_record& t : stock->ticks) {
    const price3 price = t.price;
    const price3 bid = t.bids[0].price;
    if (high < price) high = price;
    if (high < bid) high = bid;
  }
  return high;
}

// Why the order would take a figure of the account past what its field
// holds, when it would: the position's shares (with the pending buys of the
// code filled too), a fee of the trade record (32 bits), or the cash a sale
// brings in. "" when every figure stays in range. Caller holds orders_lock.
std::string out_of_field_range(const order_record& order) {
  database_module_state& m = the_module();
  const account_settings& s = m.settings;
  const bool buy = order.side == ORDER_SIDE_BUY;
  const std::string code = code_text(order.code);
  if (buy) {
    std::int64_t shares = order.volume;
    std::vector<position_record> positions;
    m.store.read_positions(&positions, m.t_plus_one_in_force);
    for (const position_record& p : positions)
      if (p.code == order.code) shares += p.total_volume;
    for (const order_record& o : m.pending_orders)
      if (o.code == order.code && o.side == ORDER_SIDE_BUY) shares += o.volume;
    if (shares > INT32_MAX) return code + " 的持股将超过 " + std::to_string(INT32_MAX) + " 股";
  }
  const price3 price = buy ? order.limit : highest_sell_fill(order.code, order.limit);
  const std::int64_t amount = price.in_cents() * std::int64_t(order.volume);
  const bool stamp_taxed = !buy || s.stamp_tax_sell_only != 1;
  if (charged_share(s.commission_rate, amount) > INT32_MAX ||
      (stamp_taxed && charged_share(s.stamp_tax_rate, amount) > INT32_MAX))
    return "这笔交易的费用将超过成交记录能记下的 " + std::to_string(INT32_MAX / 100) + " 元";
  if (!buy) {
    // Every pending sell may fill as well as this one.
    std::int64_t proceeds = amount;
    std::map<std::int32_t, price3> highest{{+order.code, price}};
    for (const order_record& o : m.pending_orders) {
      if (o.side != ORDER_SIDE_SELL) continue;
      auto at = highest.find(+o.code);
      if (at == highest.end()) at = highest.emplace(+o.code, highest_sell_fill(o.code, o.limit)).first;
      const price3 high = o.limit < at->second ? at->second : o.limit;
      proceeds = saturating_add(proceeds, high.in_cents() * std::int64_t(o.volume));
    }
    if (proceeds > INT64_MAX - s.cash) return "卖出所得将使资金超出范围";
  }
  return std::string();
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

  const std::string past_range = out_of_field_range(*order);
  if (!past_range.empty()) return refuse_placement(lock, past_range);

  std::int64_t reserved = 0;
  std::vector<position_record> positions;
  if (order->side == ORDER_SIDE_BUY) {
    // The fees are held back with the value: a buy that the cash covers
    // only without them would leave the account owing money once it fills.
    reserved = buy_reservation_of(*order, m.settings, m.costs);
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
    // A sale worth less than its minimum commission is paid for from the
    // cash: held back, so that a buy meanwhile cannot spend it.
    reserved = cash_held_by(*order, m.settings, m.costs);
    if (m.settings.available_cash - reserved < 0)
      return refuse_placement(lock, "卖出金额不足最低佣金, 差额超过可用资金");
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
      if (reserved != 0) {
        m.settings.available_cash -= reserved;
        m.store.write_settings(m.settings);
      }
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
    m.settings.available_cash = saturating_add(m.settings.available_cash, cash_held_by(order, m.settings, m.costs));
    if (order.side == ORDER_SIDE_BUY) {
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
  // A stock loaded on the replay day had its daily file brought by its
  // load: the order reads the local copy and makes no request, so that a
  // placement never waits on the network while the stock is at hand. A
  // stock not loaded keeps the synchronous contract: its file is brought
  // and the stock loaded here, on the caller's thread.
  stock_handle* handle = m.stocks.handle_of(code.c_str());
  if (handle && handle->data.load()) {
    if (is_day_unavailable(local_only_data_access(m.host), now, code.c_str())) return false;
  } else {
    if (is_day_unavailable(module_data_access(m.host), now, code.c_str())) return false;
    ensure_stock_loaded(handle);
  }

  // A change that waits to be written is tried at the person's command;
  // while it waits, the account takes no other.
  if (retry_account_write(true)) return false;
  orders_guard lock(m.orders_lock);
  const no_fetch_scope no_fetch;  // what follows reads only what is in memory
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

bool cancel_pending_order(int position, const order_record* order) {
  const bool all = position == -1 && !order;
  if (!all && (position < 0 || !order)) return false;
  database_module_state& m = the_module();
  date_stamp now{};
  if (!replay_moment(&now)) return false;
  if (retry_account_write(true)) return false;  // while a change waits, the account takes no other
  orders_guard lock(m.orders_lock);
  const order_record* at = nullptr;
  if (!all) {
    if (std::size_t(position) >= m.pending_orders.size()) return false;
    at = &m.pending_orders[std::size_t(position)];
    if (at->code != order->code || at->side != order->side || !(at->limit == order->limit) ||
        at->volume != order->volume || !(at->placed_at == order->placed_at))
      return false;
  }
  account_change change;
  bool cancelled = cancel_where([&](const order_record& o) { return all || &o == at; }) > 0;
  if (all && !m.pending_orders.empty()) {
    // Orders of no known side have nothing to give back; they go too.
    m.pending_orders.clear();
    m.store.write_orders(m.pending_orders);
    cancelled = true;
  }
  if (cancelled) save_account_moment();
  return change.commit() && cancelled;
}

void cancel_all_orders() {
  database_module_state& m = the_module();
  account_change change;  // the whole cancellation, one change
  cancel_where([](const order_record&) { return true; });
  m.pending_orders.clear();  // orders of no known side go too, with nothing to refund
  m.store.write_orders(m.pending_orders);
  m.store.write_today_trades({});
}

void drop_orders_of_other_days(const date_stamp& day) {
  database_module_state& m = the_module();
  account_change change;
  cancel_where([&](const order_record& o) { return !same_date(o.placed_at, day); });
  // Orders of no known side have nothing to give back; they go with their day too.
  std::vector<order_record> kept;
  for (const order_record& o : m.pending_orders)
    if (same_date(o.placed_at, day)) kept.push_back(o);
  if (kept.size() == m.pending_orders.size()) return;
  m.pending_orders = std::move(kept);
  m.store.write_orders(m.pending_orders);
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
    reserved = saturating_add(reserved, cash_held_by(o, m.settings, m.costs));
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
