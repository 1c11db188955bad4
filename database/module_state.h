// The state of the database module: one object per process, made on first
// use and kept until the module is unloaded, so that it outlives any one
// instance (a new instance after close_instance finds the calendar, the
// stocks and the caches as they were). Every part of the module reaches it
// through the_module(). The only other module-wide objects are the matching
// pass's two lookup tables (matching_pass.cpp), scratch space that only the
// pass uses, under orders_lock.
//
// Lock order. When a thread holds more than one of these locks it took them
// in this order, and it never takes an earlier one while holding a later:
//   1. worker.control  starting and stopping the matching worker (taken
//                      holding none of the others; never by the worker's
//                      own thread, which the stopper joins under it)
//   2. orders_lock     the pending orders and the account settings in memory
//   3. loader_lock     the loaded-stocks list while the loader works on it
//   4. stocks_lock     the loaded stocks' data (quotes, bars, chart data)
// Whoever holds stocks_lock must not call anything that may load a stock
// (load_stock, get_price_now, is_ex_rights_day, schedule slot 33), since
// loading takes loader_lock. The last three are recursive.
// The other locks are leaves: taken inside any of the three, and nothing
// else is taken while one is held: the account store's store_lock and user
// lock (account_store.h), the stocks' handles lock (stock_cache.h), the
// past-minute cache's lock, daily_cache.daily_file_lock and
// date_limits_lock.
// Without a lock: the calendar's days are written once at start-up before
// any other thread runs and read-only afterwards; its index, the run state,
// the chart history settings and the flags below are atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_session_state.h"
#include "database/account/account_store.h"
#include "database/account/matching_worker_state.h"
#include "database/account/pending_order_list.h"
#include "database/account_moment.h"
#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/calendar/calendar_state.h"
#include "database/calendar/data_servers.h"
#include "database/calendar/run_state.h"
#include "database/chart_bar.h"
#include "database/date_limit_record.h"
#include "database/market_data/market_file_cache.h"
#include "database/order_record.h"
#include "database/stocks/chart_history_settings.h"
#include "database/stocks/past_minute_cache.h"
#include "database/stocks/stock_cache.h"
#include "database/trading_calendar.h"
#include "module_api/module_api.h"
#include "platform/recursive_lock.h"

class database_interface;

struct database_module_state {
  host_interface* host = nullptr;
  database_interface* instance = nullptr;  // the one instance while it exists
  std::unique_ptr<trading_calendar> calendar_object;  // handed out by slot 10; made once

  // The trading calendar and where the replay stands in it, the run mode,
  // the data servers (fixed at start-up).
  calendar_state calendar;
  run_state run;
  data_server_list servers;

  // The stocks in memory and what chart building keeps between requests.
  chart_history_settings chart_history;  // read when an instance is made
  stock_cache stocks;
  // About 16 MiB of earlier days' one-minute bars (some 1,600 trading days).
  past_minute_cache past_minutes{(std::size_t(16) << 20) / sizeof(chart_bar)};
  shared_daily_cache daily_cache;  // the index daily file every stock shares

  account_store store;
  account_session_state session;  // guarded by orders_lock (account_session.cpp)
  matching_worker_state worker;   // its own `control` lock (matching_worker.cpp)

  // Listing dates: records of every sign-in, the latest sign-in's first.
  std::mutex date_limits_lock;
  std::vector<date_limit_record> date_limits;

  // The signed-in user's account in memory; the files are the state of
  // record. Both guarded by orders_lock.
  account_settings settings = default_account_settings(0);
  cost_settings costs = no_broker_costs;  // the costs file's, with the settings (orders_lock)
  pending_order_list pending_orders;  // placement order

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
  // The change being made and the one waiting to be written
  // (account_change.h): how deep changes are nested, the account as it is
  // once the waiting change is on disk, its last try (monotonic ms) and
  // its message. Guarded by orders_lock.
  int change_depth = 0;
  std::optional<account_memory> memory_after_write;
  std::uint64_t write_tried_ms = 0;
  std::string write_message;
  // When the moment file was last written during play (monotonic ms).
  std::atomic<std::uint64_t> moment_saved_ms{0};

  platform::recursive_lock orders_lock;
  platform::recursive_lock loader_lock;
  platform::recursive_lock stocks_lock;
  std::atomic<bool> started{false};  // MSG_START arrived: the locks may be taken
};

database_module_state& the_module();
