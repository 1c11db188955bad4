// Stand-ins of the database module's instance and its trading calendar in
// which every operation answers its neutral result. Tests derive from them
// and override only the slots they care about.
#pragma once

#include <atomic>

#include "database/database_interface.h"

class neutral_calendar : public trading_calendar {
 public:
  int get_price_adjustment() override { return 1; }
  void set_price_adjustment(int) override {}
  date_stamp* pick_random_start_day(date_stamp* out, int) override { return out; }
  date_stamp* current_day_date(date_stamp* out) override {
    if (out) *out = date_stamp{};
    return out;
  }
  int index_of_date(date_stamp) override { return -1; }
  bool set_current_day(date_stamp) override { return false; }
  bool next_trading_day(date_stamp, date_stamp*) override { return false; }
  const char* current_data_host() override { return nullptr; }
};

class neutral_database : public database_interface {
 public:
  chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) override { return nullptr; }
  void release_buffer(void*) override {}
  tick_record* get_ticks_until(stock_handle*, date_stamp, int* count) override { return none(count); }
  bool get_quote(stock_handle*, book_block*, quote_header*) override { return false; }
  void refresh_all_stock() override {}
  stock_handle* get_stock_handle(const char*) override { return nullptr; }
  void load_stock(stock_handle*) override {}
  void free_all_fenshi_stock() override {}
  trading_calendar* get_calendar() override { return nullptr; }
  int get_float_shares(const char*, date_stamp) override { return 0; }
  void release_buffer_logged(void*) override {}
  bool is_day_unavailable(date_stamp, const char*) override { return true; }
  void run_matching_now() override {}
  bool submit_order(order_record*, int) override { return false; }
  int get_settings(account_settings*) override { return 0; }
  void set_settings(const account_settings*) override {}
  trade_record* get_trade_history(std::uint32_t, std::uint32_t, int* count) override { return none(count); }
  bool delete_trade_history(std::uint32_t, std::uint32_t) override { return false; }
  position_record* get_positions(int* count) override { return none(count); }
  order_record* get_pending_orders(int* count) override { return none(count); }
  std::int64_t get_total_assets() override { return 0; }
  void release_account_buffer(void*) override {}
  price3 get_price_now(int) override { return price3{}; }
  void reset_account() override {}
  int get_remaining_days() override { return 0; }
  int set_run_mode(int, date_stamp*) override { return 0; }
  int get_run_mode() override { return 0; }
  int* list_calendar_dates(int, int* count) override { return none(count); }
  void release_calendar_buffer(void*) override {}
  date_stamp* restore_account_day(date_stamp* out) override { return out; }
  int get_handle_state(stock_handle*) override { return 4; }
  date_stamp previous_trading_day(date_stamp) override { return date_stamp{}; }
  int get_adjacent_tick_time(stock_handle*, int) override { return 0; }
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
    return 0;
  }

 private:
  // No buffer: null, and a count of 0 when one is asked for.
  struct no_buffer {
    template <typename T>
    operator T*() const {
      return nullptr;
    }
  };
  static no_buffer none(int* count) {
    if (count) *count = 0;
    return {};
  }
};
