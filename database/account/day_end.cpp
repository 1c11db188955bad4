#include "database/account/day_end.h"

#include <cstdint>

#include "database/account/account_change.h"
#include "database/account/account_notices.h"
#include "database/account/account_operations.h"
#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/calendar/calendar_state.h"
#include "database/account/forced_sales.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/account/period_marks.h"
#include "database/calendar/trading_calendar_object.h"
#include "platform/debug_trace.h"

namespace {

void notify_new_period() { account_notices::post("提示", "交易日结束,随机开始新的交易起点"); }

// Appends the closed day's fund point with its date record. Caller holds
// the day end's change.
void record_fund_point(std::int64_t total, int closed_index, int period_start) {
  database_module_state& m = the_module();
  const int point = m.store.read_fund_curve(nullptr);
  m.store.append_fund_point(total);
  m.store.append_fund_date(fund_date_record{point, date_of_index(closed_index).date_key(), period_start});
}

// Sells everything and starts a new period on a random day; the fund curve
// gets the cash that is left, dated with the day that closed. Caller holds
// the day end's change.
void start_new_period(bool also_last_closed, int closed_index) {
  database_module_state& m = the_module();
  const int period_start = m.settings.period_start_day;
  liquidate_all_positions();
  pick_random_start_day();
  const int start = the_module().calendar.index.load();
  m.settings.period_start_day = start;
  m.settings.current_day = start;
  if (also_last_closed) m.settings.last_closed_day = start;
  m.store.write_settings(m.settings);
  record_fund_point(m.settings.cash, closed_index, period_start);
  mark_period_start(false);  // after the forced sales and the closing point: they are the old period's
  m.day_start_index = no_day_start_index;  // the new period's first day starts afresh, even on the same date
}

}  // namespace

void close_trading_day() {
  platform::debug_trace("[database] close_trading_day");
  if (!account_is_open()) return;
  run_matching_now();  // holding no lock: the worker's pass takes orders_lock
  // Nothing closes while a change waits to be written.
  if (retry_account_write(false)) return;

  // The day end is one change: the cancellations, the forced sales of a
  // period's end, the fund point with its date, the settings and the moment.
  account_change change;
  cancel_all_orders();
  database_module_state& m = the_module();
  calendar_state& c = the_module().calendar;
  const int index = c.index.load();
  m.settings.last_closed_day = index;
  if (index == c.count() - 1) {
    start_new_period(true, index);
    save_next_day_moment();
    if (change.commit()) notify_new_period();
    return;
  }

  const int today = index_of_date(date_of_index(index));
  const std::int64_t left = std::int64_t(m.settings.period_start_day) + m.settings.period_days - today - 1;
  if (left > 0) {
    record_fund_point(account_ops::get_total_assets(), index, m.settings.period_start_day);
    c.index.store(index + 1);
    // The account is on the next day now: a restart before its day start
    // must not replay the day that closed.
    m.settings.current_day = index + 1;
    m.store.write_settings(m.settings);
    save_next_day_moment();
    change.commit();
    return;
  }
  start_new_period(false, index);
  save_next_day_moment();
  if (change.commit()) notify_new_period();
}
