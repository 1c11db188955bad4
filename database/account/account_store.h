// account_store: the files of the signed-in user's account in the data
// directory, "<program dir>data/<kind>_<user>.db" (account_files.h lists
// them). The files are the state of record.
//
// Changes. Between begin_change() and end_change() the writes are kept
// and the reads see them; a begin inside an open change joins it. The
// outermost end_change() writes the whole change: a change of more than
// one file (or of several records appended) first writes its intent to the
// journal (account_journal.h), then the files, then removes the journal, so
// that a crash at any step leaves the change whole or not begun once the
// account is restored (recover_journal). A write outside a change is a
// change of its own.
//
// A change that cannot be written (a full disk, an I/O error) stays
// awaiting: end_change() answers the error, the reads show the files as
// they were before it, every later change is refused with the same error
// until retry_awaiting_write() has written it.
//
// Locking: every operation takes store_lock, a leaf lock (module_state.h);
// changes are made by the holder of orders_lock, so that one change at a
// time is open. Reads ignore a trailing partial record.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/account/account_journal.h"
#include "database/account_moment.h"
#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/fee_record.h"
#include "database/fund_date_record.h"
#include "database/fund_point.h"
#include "database/order_record.h"
#include "database/period_mark.h"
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

  // The directory of every user's files, ending with '/'.
  std::string data_directory() const;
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

  // Appends the trade and, in the same change, its transfer fee to the fees
  // file. An account without a fees file keeps none while no fee is paid;
  // the first fee creates it with a 0 for every earlier trade.
  bool append_history(const trade_record& trade, std::int32_t transfer_fee = 0);
  // The transfer fee of every history record, in its order (0 for each
  // when the fees file is missing). False when it cannot be read.
  bool read_history_fees(std::vector<std::int32_t>* out);
  // "costs_<user>.db": replaced whole; `out` gets every cost off when the
  // file is missing or not one whole record.
  bool write_costs(const cost_settings& costs);
  bool read_costs(cost_settings* out);
  // Appends to `out` the history records with from <= trade_date <= to.
  bool read_history(std::uint32_t from, std::uint32_t to, std::vector<trade_record>* out);
  // Rewrites the history without the records in [from, to], and the fees
  // file (when there is one) without their fees, in the same change.
  bool delete_history(std::uint32_t from, std::uint32_t to);

  bool append_today_trade(const trade_record& trade);
  bool write_today_trades(const std::vector<trade_record>& trades);
  bool read_today_trades(std::vector<trade_record>* out);

  bool append_fund_point(std::int64_t total_assets);
  // Number of points; copies all of them into `buffer` when it is not null
  // (the caller sizes it from a call with null). 0 when missing.
  int read_fund_curve(fund_point* buffer);
  // Copies at most `capacity` points into `buffer`; answers how many.
  int read_fund_curve(fund_point* buffer, int capacity);
  bool delete_fund_curve();

  // "qxdates_<user>.db": the date of each fund point, appended with it.
  bool append_fund_date(const fund_date_record& record);
  bool read_fund_dates(std::vector<fund_date_record>* out);
  bool delete_fund_dates();

  // "moment_<user>.db": replaced whole; read only when it holds exactly one
  // record, or an earlier version's 10-byte one (with the T+1 switch
  // unknown); anything else reads as missing, which is not damage.
  bool write_moment(const account_moment& moment);
  bool read_moment(account_moment* out);
  bool delete_moment();

  // "period_<user>.db": replaced whole; read only when it holds exactly one
  // record (anything else reads as missing: an account older than it).
  bool write_period_mark(const period_mark& mark);
  bool read_period_mark(period_mark* out);
  // The number of records in the trade history (0 when it is missing).
  std::uint32_t history_count();

  void begin_change();
  // 0 when written (or when an outer change stays open), else the system's
  // error; the change is then the awaiting one and `failed_file` (when not
  // null) gets the name of the file that could not be written.
  int end_change(std::string* failed_file = nullptr);
  // True while a change is open.
  bool change_open() const;

  bool write_awaiting() const;
  // The awaiting change's error and file name; 0 when none awaits.
  int awaiting_error(std::string* failed_file) const;
  // Writes the awaiting change again from its intent: 0 when it is now on
  // disk (or none awaited), else the error.
  int retry_awaiting_write(std::string* failed_file = nullptr);

  enum class recovery { none, completed, dropped, failed };
  // Finishes a complete intent left in the journal by an interrupted
  // change, or drops an incomplete one. `failed`: a complete intent that
  // could not be written (the journal stays; `error` and `failed_file` say
  // why). `none` also when the name holds a link or anything but a plain
  // file, which the check of the account's files refuses by name.
  recovery recover_journal(int* error = nullptr, std::string* failed_file = nullptr);

 private:
  struct kept_file {
    bool replaced = false;   // `content` is the whole new content
    bool removed = false;
    bool appended = false;   // `content` follows the first `keep` bytes
    std::uint64_t keep = 0;
    std::string content;
  };
  // What a reader sees of a kind while a change awaits: the content before it.
  struct before_file {
    bool exists = false;
    bool prefix_of_disk = false;  // the first `keep` bytes of the file on disk
    std::uint64_t keep = 0;
    std::string content;
  };

  // Store_lock held by the callers of these.
  std::optional<std::string> load(const char* kind, std::size_t record_size);
  std::optional<std::string> load_unchanged(const std::string& kind, std::size_t record_size);
  bool put(const char* kind, const void* data, std::size_t size);
  bool add(const char* kind, const void* data, std::size_t size, std::size_t record_size);
  bool remove(const char* kind);
  bool finish_implicit(bool started);
  static bool needs_journal(const std::vector<journal_op>& ops);
  int write_ops(const std::vector<journal_op>& ops, std::string* failed_file);
  void forget_awaiting();
  std::string file_name(const std::string& kind) const;

  template <typename T>
  bool load_records(const char* kind, std::vector<T>* out) {
    std::optional<std::string> bytes = load(kind, sizeof(T));
    if (!bytes) return false;
    std::vector<T> records(bytes->size() / sizeof(T));
    if (!records.empty()) __builtin_memcpy(records.data(), bytes->data(), records.size() * sizeof(T));
    out->swap(records);
    return true;
  }
  template <typename T>
  bool put_records(const char* kind, const std::vector<T>& records) {
    return put(kind, records.data(), records.size() * sizeof(T));
  }

  std::string data_dir_;
  mutable std::mutex user_lock_;  // guards user_ only
  std::string user_;
  mutable platform::recursive_lock store_lock_;

  // Guarded by store_lock.
  int depth_ = 0;
  std::vector<std::string> change_order_;
  std::map<std::string, kept_file> change_;
  bool awaiting_ = false;
  std::atomic<bool> awaiting_flag_{false};  // awaiting_, read without the lock
  std::vector<journal_op> awaiting_ops_;
  std::map<std::string, before_file> before_;
  std::string awaiting_file_;
  int awaiting_error_ = 0;
};
