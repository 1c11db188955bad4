#include "database/schedule_calls.h"

#include "database/module_state.h"
#include "schedule/schedule_interface.h"

namespace {

schedule_interface* the_schedule() {
  host_interface* host = the_module().host;
  return static_cast<schedule_interface*>(host ? host->get_module(MODULE_SCHEDULE) : nullptr);
}

}  // namespace

bool clock_replay_moment(date_stamp* out) {
  schedule_interface* schedule = the_schedule();
  date_stamp moment{};
  if (!schedule || schedule->get_replay_moment(&moment) == 0) return false;
  *out = moment;
  return true;
}

void clock_ensure_stock_loaded(stock_handle* stock) {
  if (!stock) return;
  if (schedule_interface* schedule = the_schedule()) schedule->ensure_stock_loaded(stock);
}
