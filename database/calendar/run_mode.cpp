#include "database/calendar/run_mode.h"

#include <cstdlib>
#include <cstring>

#include "database/account/account_change.h"
#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/calendar/calendar_state.h"
#include "database/account/matching_worker.h"
#include "database/account/order_book.h"
#include "database/account/period_marks.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/calendar/trading_calendar_object.h"
#include "database/calendar/usage_report.h"
#include "platform/debug_trace.h"
#include "schedule/schedule_interface.h"

namespace {

void trace_day(const char* format, const date_stamp& day) {
  platform::debug_trace(format, day.year(), day.month(), day.day());
}

// The current replay moment from the replay clock; false when it has none.
bool replay_moment(date_stamp* out) {
  host_interface* host = the_module().host;
  auto* schedule = static_cast<schedule_interface*>(host ? host->get_module(MODULE_SCHEDULE) : nullptr);
  return schedule && schedule->get_replay_moment(out) != 0;
}

void enter_free_replay(date_stamp* day) {
  run_state& run = the_module().run;
  const day_date max_day = day_date::from_key(run.max_day.load());
  if (day_date::from_stamp(*day) > max_day) {
    *day = date_stamp::make(max_day.year, max_day.month, max_day.day, day->hour(), day->minute(), day->second());
    trace_day("[database] set_run_mode > g_max_day %04d-%02d-%02d", *day);
  }
  if (matching_worker_running()) {
    save_account_moment();   // while the replay moment is still the trading day's
    stop_matching_worker();  // holding no lock: the worker finishes its pass
    database_module_state& m = the_module();
    account_change change;
    m.store.write_orders(m.pending_orders);
    m.store.write_settings(m.settings);
    change.commit();  // a change that cannot be written waits for its retry
    m.pending_orders.clear();
  }
  run.run_mode = RUN_MODE_FREE_REPLAY;
  trace_day("[database] begin set_start_day %04d-%02d-%02d", *day);
  set_current_day(*day);
  trace_day("[database] out set_start_day %04d-%02d-%02d", *day);
}

// Points that an earlier version left without a date (it dated them
// elsewhere, or not at all) take the account's last closed day. Caller
// holds the change entering trading mode.
void date_undated_fund_points() {
  database_module_state& m = the_module();
  std::vector<fund_date_record> dates;
  m.store.read_fund_dates(&dates);
  const int count = m.store.read_fund_curve(nullptr);
  for (int point = int(dates.size()); point < count; ++point)
    m.store.append_fund_date(fund_date_record{point, date_of_index(m.settings.last_closed_day).date_key(),
                                              m.settings.period_start_day});
}

// False when the account cannot be opened (nobody signed in, held by
// another program, damaged) or the matching thread cannot run: trading
// mode is not entered and the run mode stays as it was.
bool enter_trading() {
  database_module_state& m = the_module();
  {
    platform::recursive_guard guard(m.orders_lock);
    if (!open_account(false)) return false;
    account_change change;
    m.store.read_settings(&m.settings);  // a failed read leaves the settings as they were
    m.store.read_costs(&m.costs);
    if (m.pending_orders.empty()) {
      std::vector<order_record> stored;
      m.store.read_orders(&stored);
      m.pending_orders = std::move(stored);
    }
    date_stamp now{};
    // Orders left from another replay day go, giving back what they held,
    // in this same change. Without a replay moment there is nothing to
    // compare with, and nothing goes.
    if (!m.pending_orders.empty() && replay_moment(&now)) drop_orders_of_other_days(now);
    m.store.write_settings(m.settings);
    m.store.write_orders(m.pending_orders);
    date_undated_fund_points();
    fix_t_plus_one_for(the_module().calendar.index.load());
    if (!change.commit()) return false;
  }
  if (!start_matching_worker()) return false;
  the_module().run.run_mode = RUN_MODE_TRADING;
  return true;
}

}  // namespace

int set_run_mode(int mode, date_stamp* day) {
  date_stamp none{};
  if (!day) day = &none;
  platform::debug_trace("[database] begin set_run_mode: %d time: %04d-%02d-%02d", mode, day->year(), day->month(),
                        day->day());
  if (mode == RUN_MODE_TRADING && the_module().run.run_mode.load() == RUN_MODE_TRADING) return 2;
  if (mode == RUN_MODE_FREE_REPLAY) enter_free_replay(day);
  if (mode == RUN_MODE_TRADING && !enter_trading()) {
    trace_day("[database] end set_run_mode %04d-%02d-%02d (no account to trade on, or no matching thread)", *day);
    return -1;
  }
  report_user_action(day_date::from_stamp(date_of_index(the_module().calendar.index.load())));
  trace_day("[database] end set_run_mode %04d-%02d-%02d", *day);
  return 0;
}

int* list_calendar_dates(int key, int* count) {
  const unsigned year = date_key_year(static_cast<date_key>(key));
  const unsigned month = date_key_month(static_cast<date_key>(key));
  std::vector<int> values;
  for (const day_date& d : the_module().calendar.days) {
    int value;
    if (year == 0)
      value = d.year;
    else if (month == 0 && d.year == year)
      value = d.month;
    else if (month != 0 && d.year == year && d.month == month)
      value = d.day;
    else
      continue;
    if (values.empty() || value > values.back()) values.push_back(value);
  }
  if (count) *count = static_cast<int>(values.size());
  if (values.empty()) return nullptr;
  int* buffer = static_cast<int*>(std::malloc(values.size() * sizeof(int)));
  if (!buffer) {
    if (count) *count = 0;
    return nullptr;
  }
  std::memcpy(buffer, values.data(), values.size() * sizeof(int));
  return buffer;
}

void reset_account_settings() {
  database_module_state& m = the_module();
  account_change change;  // joins the reset's change
  pick_random_start_day();
  m.settings = default_account_settings(the_module().calendar.index.load());
  m.store.write_settings(m.settings);
  // Every cost off again; an account that never had the file keeps none.
  cost_settings stored{};
  if (m.store.read_costs(&stored)) m.store.write_costs(no_broker_costs);
  m.costs = no_broker_costs;
  m.store.delete_fund_curve();
  m.store.delete_fund_dates();  // the curve they dated is gone
  mark_period_start(true);       // the new period's trades are those appended from now on
  // A new account has reached no moment and started no day.
  m.store.delete_moment();
  m.day_start_index = no_day_start_index;
  m.t_plus_one_fixed_for = no_day_start_index;
  m.t_plus_one_in_force = m.settings.t_plus_one == 1;
}

date_stamp* restore_account_day(date_stamp* out) {
  database_module_state& m = the_module();
  {
    platform::recursive_guard guard(m.orders_lock);
    // A refused account leaves the caller's day and every file as they are.
    if (!open_account(true)) return out;
  }
  load_account_moment();
  // The time of day tells the replay clock where the account stands on its
  // day; 9:30:00 when it has not got further.
  if (out) *out = account_resume_moment(date_of_index(the_module().calendar.index.load()));
  return out;
}

date_stamp previous_trading_day(date_stamp date) {
  const int i = index_of_date(date);
  return i > 0 ? date_of_index(i - 1) : date_stamp{};
}
