// account_change: one change of the signed-in account, whole on disk or not
// at all, with the account in memory following the disk.
//
// Made by the holder of orders_lock, which it keeps for the change's whole
// life: the settings, the pending orders, the day-start record, the T+1
// switch in force and the calendar index are noted at the start; the
// store's writes made meanwhile are kept (account_store.h). The outermost
// change writes them when it ends (commit() or the destructor); a change
// made inside another joins it. When the files cannot be written, the
// account in memory goes back to what it was before the change, the change
// waits to be written (retry_account_write), and the person is told which
// file failed and why. While a change waits, every other change is refused
// the same way, so nothing runs ahead of the disk.
//
// No download starts on the change's thread while it lasts (no_fetch_scope,
// data_file_update.h): every other command waits for orders_lock. Its
// readers read local copies (data_access_here, market_data_access.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/order_record.h"
#include "support/data_file_update.h"

struct account_memory {
  account_settings settings{};
  cost_settings costs{};
  std::vector<order_record> orders;
  int day_start_index = -1;
  int t_plus_one_fixed_for = -1;
  bool t_plus_one_in_force = true;
  int calendar_index = 0;
};

class account_change {
 public:
  account_change();
  ~account_change();
  account_change(const account_change&) = delete;
  account_change& operator=(const account_change&) = delete;

  // Writes the change (when outermost); false when it could not be written
  // and the account in memory went back. A joined change answers true
  // (the outermost one decides), unless a change already waits.
  bool commit();

 private:
  bool outermost_ = false;
  bool ended_ = false;
  account_memory before_;
  // No download while the change holds orders_lock (begun and ended with it).
  std::optional<no_fetch_scope> no_fetch_;
};

// True while a change of the account waits to be written.
bool account_write_awaiting();

// Tries the waiting change again when `now`, or when its last try is 5 s
// old; on success the account in memory takes the change and the person is
// told. Answers whether a change still waits. Takes orders_lock.
bool retry_account_write(bool now);

// The waiting change's message ("" when none), for a banner.
std::string account_write_message();
