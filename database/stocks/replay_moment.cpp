/*
 * Answers the replay's moment from the schedule module, looked up through the host on each call,
 * and falls back to the calendar's current day at the opening time when that module gives none.
 */
#include "database/stocks/replay_moment.h"

#include "database/calendar/calendar_state.h"
#include "database/module_state.h"
#include "database/trading_seconds.h"
#include "schedule/schedule_interface.h"

namespace {

schedule_interface* schedule_module() {
  host_interface* host = the_module().host;
  return host ? static_cast<schedule_interface*>(host->get_module(MODULE_SCHEDULE)) : nullptr;
}

}  // namespace

bool replay_moment(date_stamp* out) {
  schedule_interface* schedule = schedule_module();
  if (!schedule) return false;
  // Filled locally and copied out only on success, so a failed query leaves the caller's value
  // alone.
  date_stamp moment{};
  if (!schedule->get_replay_moment(&moment)) return false;
  *out = moment;
  return true;
}

date_stamp replay_moment_or_day_start() {
  date_stamp moment{};
  if (replay_moment(&moment)) return moment;
  return with_trading_time(current_day_date(), trading_open_seconds);
}

void ensure_stock_loaded(stock_handle* handle) {
  if (schedule_interface* schedule = schedule_module()) schedule->ensure_stock_loaded(handle);
}

date_stamp current_day_date() { return date_of_index(the_module().calendar.index.load()); }
