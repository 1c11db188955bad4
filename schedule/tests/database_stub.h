// A database stand-in for the schedule module's tests: a calendar of a few
// days with its current index, the run mode, and the free-replay day
// advance on MSG_DAY_END; the calls the clock makes are written into a log
// that a listening module shares, so that their order shows.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "database/database_interface.h"

class call_log {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> entries_;
};

// Records the day messages it receives (put it at index 6 of a fake host).
class message_listener final : public super_interface {
 public:
  explicit message_listener(call_log* log) : log_(log) {}
  int on_message(int code, int) override {
    if (code == MSG_DAY_START) log_->add("DAY_START");
    if (code == MSG_DAY_END) log_->add("DAY_END");
    if (code == MSG_DAY_CHECK) ++checks;
    return 0;
  }
  std::atomic<int> checks{0};

 private:
  call_log* log_;
};

class stub_calendar final : public trading_calendar {
 public:
  std::vector<date_stamp> days = {date_stamp::make(2010, 1, 4), date_stamp::make(2010, 1, 5)};
  std::atomic<int> index{0};

  int get_price_adjustment() override { return 1; }
  void set_price_adjustment(int) override {}
  date_stamp* pick_random_start_day(date_stamp* out, int) override { return out; }
  date_stamp* current_day_date(date_stamp* out) override {
    *out = days[std::size_t(index.load())];
    return out;
  }
  int index_of_date(date_stamp) override { return index; }
  bool set_current_day(date_stamp date) override {
    for (std::size_t i = 0; i < days.size(); ++i)
      if (same_date(days[i], date)) {
        index = int(i);
        return true;
      }
    return false;
  }
  bool next_trading_day(date_stamp, date_stamp*) override { return false; }
  const char* current_data_host() override { return nullptr; }
};

class database_stub final : public database_interface {
 public:
  explicit database_stub(call_log* log) : log_(log) {}

  stub_calendar calendar;
  std::atomic<int> mode{0};
  std::atomic<int> handle_state{3};
  std::atomic<int> next_tick{0};
  std::atomic<int> slot_count{database_slot_count};  // what MSG_DATABASE_SLOT_COUNT answers

  int on_message(int code, int) override {
    if (code == MSG_DATABASE_SLOT_COUNT) return slot_count;
    // The free-replay day advance.
    if (code == MSG_DAY_END && mode == 1 && calendar.index + 1 < int(calendar.days.size())) ++calendar.index;
    return 0;
  }
  chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) override { return nullptr; }
  void release_buffer(void*) override {}
  tick_record* get_ticks_until(stock_handle*, date_stamp, int*) override { return nullptr; }
  bool get_quote(stock_handle*, book_block*, quote_header*) override { return false; }
  void refresh_all_stock() override { log_->add("refresh"); }
  stock_handle* get_stock_handle(const char*) override { return nullptr; }
  void load_stock(stock_handle*) override { log_->add("load"); }
  void free_all_fenshi_stock() override { log_->add("free"); }
  trading_calendar* get_calendar() override { return &calendar; }
  int get_float_shares(const char*, date_stamp) override { return 0; }
  void release_buffer_logged(void*) override {}
  bool is_day_unavailable(date_stamp, const char*) override { return false; }
  void run_matching_now() override { log_->add("match"); }
  bool submit_order(order_record*, int) override { return false; }
  int get_settings(account_settings*) override { return 0; }
  void set_settings(const account_settings*) override {}
  trade_record* get_trade_history(std::uint32_t, std::uint32_t, int*) override { return nullptr; }
  bool delete_trade_history(std::uint32_t, std::uint32_t) override { return false; }
  position_record* get_positions(int*) override { return nullptr; }
  order_record* get_pending_orders(int* count) override {
    *count = 0;
    return nullptr;
  }
  std::int64_t get_total_assets() override { return 0; }
  void release_account_buffer(void*) override {}
  price3 get_price_now(int) override { return {}; }
  void reset_account() override {}
  int get_remaining_days() override { return 0; }
  int set_run_mode(int m, date_stamp* day) override {
    log_->add("set_run_mode " + std::to_string(m));
    if (m == 1) calendar.set_current_day(*day);
    if (m == 1 || m == 2) mode = m;
    return 0;
  }
  int get_run_mode() override { return mode; }
  int* list_calendar_dates(int, int*) override { return nullptr; }
  void release_calendar_buffer(void*) override {}
  date_stamp* restore_account_day(date_stamp* out) override {
    log_->add("restore");
    return calendar.current_day_date(out);
  }
  int get_handle_state(stock_handle*) override { return handle_state; }
  date_stamp previous_trading_day(date_stamp d) override { return d; }
  int get_adjacent_tick_time(stock_handle*, int which) override { return which == 0 ? next_tick.load() : 0; }
  int get_fund_curve(fund_point*) override { return 0; }
  int get_account_write_state(char*, int) override { return account_write_waiting; }
  void note_replay_stopped() override { ++replay_stops; }
  std::atomic<int> replay_stops{0};  // note_replay_stopped calls
  bool get_period_mark(period_mark*) override { return false; }
  bool cancel_pending_order(int, const order_record*) override { return false; }
  int get_cost_settings(cost_settings*) override { return 0; }
  bool set_cost_settings(const cost_settings*) override { return false; }
  bool is_day_synthesized(date_stamp, const char*) override { return false; }
  int account_write_waiting = 0;  // what get_account_write_state answers
  int get_account_state(char* reason, int size) override {
    if (reason && size > 0) reason[0] = '\0';
    return ACCOUNT_OPEN;
  }

 private:
  call_log* log_;
};
