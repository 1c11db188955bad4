// State of the database module that outlives its instance: one copy per
// process, shared by every operation.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "database/account_moment.h"
#include "database/account_settings.h"
#include "database/account/account_store.h"
#include "database/order_record.h"
#include "database/date_limit_record.h"
#include "database/trading_calendar.h"
#include "module_api/module_api.h"
#include "platform/recursive_lock.h"

class database_interface;

struct database_module_state {
  host_interface* host = nullptr;
  database_interface* instance = nullptr;      // the one instance while it exists
  std::unique_ptr<trading_calendar> calendar;  // handed out by slot 10; made once
  account_store store;

  // Listing dates: records of every sign-in, the latest sign-in's first.
  std::mutex date_limits_lock;
  std::vector<date_limit_record> date_limits;

  // The signed-in user's account in memory; the files are the state of
  // record. Both guarded by orders_lock.
  account_settings settings = default_account_settings(0);
  std::vector<order_record> pending_orders;  // placement order

  // The T+1 switch in force on the replay day and the calendar index it was
  // fixed for: a change of the setting takes effect from the next day
  // start. Guarded by orders_lock.
  bool t_plus_one_in_force = true;
  int t_plus_one_fixed_for = no_day_start_index;

  std::atomic<bool> day_check_armed{false};  // set by MSG_DAY_CHECK_ON, never cleared
  // The calendar index whose day-start processing last ran, shared by
  // MSG_DAY_START and MSG_DAY_CHECK and kept in the moment file, so that
  // neither a second message nor a restart runs it again for that day.
  std::atomic<int> day_start_index{no_day_start_index};
  // When the moment file was last written during play (monotonic ms).
  std::atomic<std::uint64_t> moment_saved_ms{0};

  // Lock order: orders_lock before store_lock (account_store), never the
  // reverse. All three are recursive.
  platform::recursive_lock orders_lock;  // pending orders and cash during order processing
  platform::recursive_lock stocks_lock;  // loaded stocks' quote data
  platform::recursive_lock loader_lock;  // the loaded-stocks list while the loader works on it
  std::atomic<bool> started{false};      // MSG_START arrived: the locks may be taken
};

database_module_state& the_module();
