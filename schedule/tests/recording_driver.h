// A replay driver that plays a small database: a calendar with a current
// index, the run mode, pending orders, and the day-end handling the real
// database does (free replay moves to the next day unless it is the last;
// trading moves on or starts a new period at `new_period_index`). Every
// call is recorded as a short word, in order.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "database/trading_seconds.h"
#include "module_api/module_api.h"
#include "schedule/replay_clock.h"
#include "schedule/replay_driver.h"

class recording_driver final : public replay_driver {
 public:
  std::vector<date_stamp> calendar = {date_stamp::make(2010, 1, 4), date_stamp::make(2010, 1, 5),
                                      date_stamp::make(2010, 1, 6)};
  int index = 0;                  // guarded by the driver's lock once a clock thread runs: use set_index
  std::atomic<int> mode{0};
  std::atomic<bool> pending{false};
  std::atomic<bool> write_waiting{false};  // what account_write_waiting answers
  int period_days = 2;         // trading: a new period after this many days
  int new_period_index = 0;    // where a new trading period starts
  std::atomic<int> next_trade{0};  // what next_trade_time answers
  replay_clock* clock = nullptr;  // when set, refreshes and passes read its moment, as the database does

  // What happened, e.g. "free", "start 2010-01-05", "check", "refresh 10:00:00", "match 10:01:00", "end".
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }
  void set_index(int i) {
    std::lock_guard<std::mutex> guard(lock_);
    index = i;
  }
  int count(const std::string& word) {
    int n = 0;
    for (const std::string& e : events())
      if (e.rfind(word, 0) == 0) ++n;
    return n;
  }

  int run_mode() override { return mode; }
  bool current_day(date_stamp* out) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (calendar.empty()) return false;
    *out = calendar[std::size_t(index)];
    return true;
  }
  void free_stocks() override { record("free"); }
  void refresh_stocks() override { record("refresh" + moment_text()); }
  bool has_pending_orders() override { return pending; }
  bool account_write_waiting() override { return write_waiting; }
  void run_matching() override { record("match" + moment_text()); }
  void broadcast(int code) override {
    if (code == MSG_DAY_START) {
      date_stamp d{};
      current_day(&d);
      record("start " + date_text(d));
    } else if (code == MSG_DAY_CHECK) {
      record("check");
    } else if (code == MSG_DAY_END) {
      record("end");
      std::lock_guard<std::mutex> guard(lock_);
      const int last = int(calendar.size()) - 1;
      if (mode == 1 && index < last) ++index;
      if (mode == 2) {
        ++days_in_period_;
        if (index == last || days_in_period_ >= period_days) {
          index = new_period_index;
          days_in_period_ = 0;
        } else {
          ++index;
        }
      }
    } else {
      record("message " + std::to_string(code));
    }
  }
  int set_run_mode(int m, date_stamp* day) override {
    record("set_run_mode " + std::to_string(m) + " " + date_text(*day));
    if (m == 1) {
      std::lock_guard<std::mutex> guard(lock_);
      for (std::size_t i = 0; i < calendar.size(); ++i)
        if (same_date(calendar[i], *day)) index = int(i);
    }
    if (m == 2 && mode == 2) return 2;
    if (m == 1 || m == 2) mode = m;
    return 0;
  }
  int resume_time = 0;  // trading seconds restore_account_day gives the day (0: its plain date)
  void restore_account_day(date_stamp* out) override {
    record("restore");
    current_day(out);
    if (resume_time > 0) *out = with_trading_time(out->date_only(), resume_time);
  }
  void ensure_loaded(stock_handle*) override { record("load"); }
  int next_trade_time(stock_handle*) override { return next_trade; }
  void moment_settled() override { record("settled" + moment_text()); }
  // Trading: the first day of a period, once the day end started one (or
  // before any day end, the day trading was entered on).
  bool period_first_day() override {
    std::lock_guard<std::mutex> guard(lock_);
    return days_in_period_ == 0;
  }

  static std::string date_text(const date_stamp& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", d.year(), d.month(), d.day());
    return text;
  }
  static std::string time_text(const date_stamp& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", d.hour(), d.minute(), d.second());
    return text;
  }

 private:
  std::string moment_text() {
    if (!clock) return "";
    date_stamp m{};
    clock->replay_moment(&m);
    return " " + time_text(m);
  }
  void record(std::string e) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(std::move(e));
  }

  std::mutex lock_;
  std::vector<std::string> events_;
  int days_in_period_ = 0;
};
