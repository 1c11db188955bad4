#include "database/account/day_end.h"

#include <cstdint>

#include "database/account/account_operations.h"
#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/calendar/calendar_state.h"
#include "database/account/forced_sales.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/calendar/trading_calendar_object.h"
#include "platform/debug_trace.h"
#include "platform/message_box.h"

namespace {

void notify_new_period() {
  platform::show_message("提示", "交易日结束,随机开始新的交易起点", platform::MB_OK);
}

void set_last_closed_day(int index) {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  m.settings.last_closed_day = index;
}

// Sells everything and starts a new period on a random day; the fund curve
// gets the cash that is left.
void start_new_period(bool also_last_closed) {
  liquidate_all_positions();
  pick_random_start_day();
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  const int start = the_module().calendar.index.load();
  m.settings.period_start_day = start;
  m.settings.current_day = start;
  if (also_last_closed) m.settings.last_closed_day = start;
  m.store.write_settings(m.settings);
  m.store.append_fund_point(m.settings.cash);
  m.day_start_index = no_day_start_index;  // the new period's first day starts afresh, even on the same date
}

}  // namespace

void close_trading_day() {
  platform::debug_trace("[database] close_trading_day");
  if (!account_is_open()) return;
  run_matching_now();
  cancel_all_orders();

  calendar_state& c = the_module().calendar;
  const int index = c.index.load();
  if (index == c.count() - 1) {
    notify_new_period();
    set_last_closed_day(index);
    start_new_period(true);
    save_next_day_moment();
    return;
  }

  set_last_closed_day(index);
  const int today = index_of_date(date_of_index(index));
  std::int64_t left;
  {
    database_module_state& m = the_module();
    platform::recursive_guard guard(m.orders_lock);
    left = std::int64_t(m.settings.period_start_day) + m.settings.period_days - today - 1;
    if (left > 0) m.store.write_settings(m.settings);  // the closed day is kept
  }
  if (left > 0) {
    const std::int64_t total = account_ops::get_total_assets();
    {
      database_module_state& m = the_module();
      platform::recursive_guard guard(m.orders_lock);
      m.store.append_fund_point(total);
    }
    c.index.store(index + 1);
    {
      // The account is on the next day now: a restart before its day start
      // must not replay the day that closed.
      database_module_state& m = the_module();
      platform::recursive_guard guard(m.orders_lock);
      m.settings.current_day = index + 1;
      m.store.write_settings(m.settings);
    }
    save_next_day_moment();
    return;
  }
  start_new_period(false);
  save_next_day_moment();
  notify_new_period();
}
