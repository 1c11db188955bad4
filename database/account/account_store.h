// account_store: the six account files of the signed-in user in the data
// directory, "<program dir>data/<kind>_<user>.db", kinds "setting", "oders",
// "stock", "histrade", "todaytrade", "moneyqx". Every change is written at
// once; the files are the state of record.
//
// Locking: settings reads and writes take store_lock, a leaf lock
// (module_state.h); every other operation relies on its caller holding
// orders_lock. Whole-file writes replace the file in one
// step (a crash leaves the old or the new content); appends stay appends.
// Reads ignore a trailing partial record.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "database/account_moment.h"
#include "database/account_settings.h"
#include "database/fund_point.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "database/trade_record.h"
#include "platform/recursive_lock.h"

class account_store {
 public:
  // `data_dir` ends with '/'; empty means "<program dir>data/".
  explicit account_store(std::string data_dir = std::string());

  // Binds the store to a user. A name outside the user-name rule
  // (support/user_name.h), and the empty name of an unbound store, make
  // every file operation fail until another user is set.
  void set_user(const std::string& name);
  std::string user() const;

  // The path of a kind's file for the current user; empty when the user's
  // name is not valid.
  std::string file_path(const char* kind) const;
  // The path of a kind's file for `name`, bound or not; empty when the
  // name is not valid. Kinds beyond the six account files ("lock") use the
  // same pattern.
  std::string file_path_of(const std::string& name, const char* kind) const;

  bool write_settings(const account_settings& settings);
  // True only when a whole 45-byte record was read; `out` untouched otherwise.
  bool read_settings(account_settings* out);

  bool write_orders(const std::vector<order_record>& orders);
  // Appends the file's orders to `out` with commission and stamp tax zeroed.
  bool read_orders(std::vector<order_record>* out);

  bool write_positions(const std::vector<position_record>& positions);
  // The positions with available_volume recomputed: total less pending sells
  // of the code, less (under T+1) today's buys of it (at most the shares held),
  // never below 0 nor above the total. `t_plus_one` is the switch in force
  // on the replay day (a change of the setting applies from the next day).
  bool read_positions(std::vector<position_record>* out, bool t_plus_one);
  // The same with the T+1 switch of the settings file, or of `in_memory`
  // when that cannot be read.
  bool read_positions(std::vector<position_record>* out, const account_settings& in_memory);

  bool append_history(const trade_record& trade);
  // Appends to `out` the history records with from <= trade_date <= to.
  bool read_history(std::uint32_t from, std::uint32_t to, std::vector<trade_record>* out);
  // Rewrites the history without the records in [from, to].
  bool delete_history(std::uint32_t from, std::uint32_t to);

  bool append_today_trade(const trade_record& trade);
  bool write_today_trades(const std::vector<trade_record>& trades);
  bool read_today_trades(std::vector<trade_record>* out);

  void append_fund_point(std::int64_t total_assets);
  // Number of points; copies all of them into `buffer` when it is not null
  // (the caller sizes it from a call with null). 0 when missing.
  int read_fund_curve(fund_point* buffer);
  // Copies at most `capacity` points into `buffer`; answers how many.
  int read_fund_curve(fund_point* buffer, int capacity);
  void delete_fund_curve();

  // "moment_<user>.db": replaced whole; read only when it holds exactly one
  // record (anything else reads as missing, which is not damage).
  bool write_moment(const account_moment& moment);
  bool read_moment(account_moment* out);
  void delete_moment();

 private:
  std::string data_dir_;
  mutable std::mutex user_lock_;  // guards user_ only
  std::string user_;
  platform::recursive_lock store_lock_;
};
