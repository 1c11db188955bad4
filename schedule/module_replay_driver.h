// module_replay_driver: the replay clock's driver over the real modules — the
// database module (module 3) and its trading calendar, and the host's
// broadcast. Every call looks the database up anew through the host and
// does nothing (or answers neutrally) when it is missing.
#pragma once

#include "module_api/module_api.h"
#include "schedule/replay_driver.h"

class database_interface;

class module_replay_driver final : public replay_driver {
 public:
  explicit module_replay_driver(host_interface* host) : host_(host) {}

  int run_mode() override;
  bool current_day(date_stamp* out) override;
  void free_stocks() override;
  void refresh_stocks() override;
  bool has_pending_orders() override;
  bool account_write_waiting() override;
  void run_matching() override;
  void broadcast(int code) override;
  int set_run_mode(int mode, date_stamp* day) override;
  void restore_account_day(date_stamp* out) override;
  void ensure_loaded(stock_handle* stock) override;
  int next_trade_time(stock_handle* stock) override;
  void moment_settled() override;
  bool period_first_day() override;

 private:
  database_interface* database();

  host_interface* host_;
};
