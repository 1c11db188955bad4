// The run mode and the free-replay limit: module-wide, read and written from
// any thread without a lock.
#pragma once

#include <atomic>

#include "database/database_interface.h"  // RUN_MODE_
#include "database/date_key.h"

struct run_state {
  std::atomic<int> run_mode{RUN_MODE_NONE};
  // g_max_day: the latest day a free replay may start on (a date key); set at
  // sign-in to the calendar's last day.
  std::atomic<date_key> max_day{0};
};
