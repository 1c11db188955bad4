#include "database/account/account_operations.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_session.h"
#include "database/account/account_check.h"
#include "database/account/account_ranges.h"
#include "database/account/apply_fill.h"
#include "database/calendar/calendar_state.h"
#include "database/account/matching_worker.h"
#include "database/account/period_marks.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/calendar/run_mode.h"
#include "database/stocks/stock_operations.h"

namespace {

// A new malloc'd copy of `records` (null when empty); `*count` their number.
template <typename T>
T* copy_out(const std::vector<T>& records, int* count) {
  if (count) *count = 0;
  if (records.empty()) return nullptr;
  auto* copy = static_cast<T*>(std::malloc(records.size() * sizeof(T)));
  if (!copy) return nullptr;
  std::memcpy(copy, records.data(), records.size() * sizeof(T));
  if (count) *count = static_cast<int>(records.size());
  return copy;
}

}  // namespace

namespace account_ops {

void run_matching_now() { ::run_matching_now(); }

// Orders reserve and pay from the settings in memory, which are the
// account's only once it is open.
bool submit_order(order_record* order, int action) { return account_is_open() && ::submit_order(order, action); }
bool cancel_pending_order(int position, const order_record* order) {
  return account_is_open() && ::cancel_pending_order(position, order);
}

int get_settings(account_settings* out) {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  if (!account_is_open()) return 0;
  if (out) *out = m.settings;
  return 1;
}

void set_settings(const account_settings* in) {
  if (!in) return;
  if (retry_account_write(true)) return;  // no change while one waits to be written
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  // Before the account is open the settings in memory are no account's:
  // written, they would replace the stored one.
  if (!account_is_open()) return;
  // A pending buy holds back its fees at the rates of its placement; other
  // rates would refund or charge it differently. Refused whole.
  const account_settings& now = m.settings;
  const bool rates_change = in->commission_rate != now.commission_rate || in->stamp_tax_rate != now.stamp_tax_rate ||
                            in->stamp_tax_sell_only != now.stamp_tax_sell_only;
  if (rates_change && !m.pending_orders.empty()) return;
  // Values the stored account could not hold (a rate of INT32_MAX, a
  // period of no days, a day outside the calendar) are refused where they
  // are entered, by the table the stored files are checked against.
  if (!settings_out_of_range(*in, the_module().calendar.count()).empty()) return;
  account_change change;
  m.settings = *in;
  m.store.write_settings(m.settings);
}

int get_cost_settings(cost_settings* out) {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  if (!account_is_open()) return 0;
  if (out) *out = m.costs;
  return 1;
}

bool set_cost_settings(const cost_settings* in) {
  if (!in) return false;
  if (retry_account_write(true)) return false;  // no change while one waits to be written
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  if (!account_is_open()) return false;
  if (!costs_out_of_range(*in).empty()) return false;
  const cost_settings& now = m.costs;
  const bool same = in->min_commission == now.min_commission && in->transfer_fee_rate == now.transfer_fee_rate &&
                    in->fees_by_date == now.fees_by_date;
  if (same) return true;
  // The pending orders hold back what the old costs charge.
  if (!m.pending_orders.empty()) return false;
  account_change change;
  m.costs = *in;
  m.store.write_costs(m.costs);
  return change.commit();
}

trade_record* get_trade_history(std::uint32_t from, std::uint32_t to, int* count) {
  database_module_state& m = the_module();
  std::vector<trade_record> trades;
  {
    platform::recursive_guard guard(m.orders_lock);
    m.store.read_history(from, to, &trades);
  }
  return copy_out(trades, count);
}

bool delete_trade_history(std::uint32_t from, std::uint32_t to) {
  if (retry_account_write(true)) return false;
  database_module_state& m = the_module();
  account_change change;
  std::vector<trade_record> before;
  m.store.read_history(0, 0xFFFFFFFFu, &before);
  if (!m.store.delete_history(from, to)) return false;
  move_period_mark_for_deletion(before, from, to);  // the marks keep counting the same records
  return change.commit();
}

position_record* get_positions(int* count) {
  database_module_state& m = the_module();
  std::vector<position_record> positions;
  {
    platform::recursive_guard guard(m.orders_lock);
    m.store.read_positions(&positions, m.t_plus_one_in_force);
  }
  return copy_out(positions, count);
}

order_record* get_pending_orders(int* count) { return copy_pending_orders(count); }

std::int64_t get_total_assets() {
  database_module_state& m = the_module();
  std::vector<position_record> positions;
  std::int64_t total;
  {
    // Cash and positions from one moment of the account.
    platform::recursive_guard guard(m.orders_lock);
    if (!account_is_open()) return 0;
    m.store.read_positions(&positions, m.t_plus_one_in_force);
    total = m.settings.cash;
  }
  // Prices may load stocks: outside orders_lock, so the worker is not held up.
  for (const position_record& p : positions)
    total = saturating_add(total, stock_ops::get_price_now(p.code).in_cents() * std::int64_t(p.total_volume));
  return total;
}

void reset_account() {
  if (retry_account_write(true)) return;
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  // Nobody signed in, or the account held by another program: nothing is
  // touched. A damaged account has its damaged files moved aside first.
  if (!prepare_account_reset()) return;
  account_change change;  // the whole reset, one change
  m.pending_orders.clear();  // no refunds: the balances start afresh
  m.store.write_orders(m.pending_orders);
  m.store.write_today_trades({});
  m.store.write_positions({});
  reset_account_settings();  // defaults, random start day, settings written, fund curve deleted
  if (change.commit()) set_account_open(true);
}

int get_remaining_days() {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  if (!account_is_open()) return 0;
  const std::int64_t left =
      std::int64_t(m.settings.period_start_day) + m.settings.period_days - m.settings.current_day - 1;
  if (left <= 0) return 0;
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

int get_fund_curve(fund_point* buffer) {
  // Callers size the buffer from a call with null; a day end in between
  // appends a point. So a copy never holds more than the count this thread
  // was last told (nothing without such a call).
  thread_local int last_answered = 0;
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  if (!buffer) return last_answered = m.store.read_fund_curve(nullptr);
  return m.store.read_fund_curve(buffer, last_answered);
}

}  // namespace account_ops
