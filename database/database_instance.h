// The database module's instance: the face of the module-wide state for
// the other modules. Created once (open_instance); its destructor frees
// nothing of the module-wide state.
#pragma once

#include "database/database_interface.h"

class database_instance final : public database_interface {
 public:
  // Construction order: herald slot 7, the trading calendar (server list,
  // version check, calendar; may end the process), the instance recorded,
  // the account store, the chart history settings, the host remembered.
  explicit database_instance(host_interface* host);
  ~database_instance() override;

  int on_message(int code, int param) override;

  chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) override;
  void release_buffer(void* buffer) override;
  tick_record* get_ticks_until(stock_handle*, date_stamp, int* count) override;
  bool get_quote(stock_handle*, book_block*, quote_header*) override;
  void refresh_all_stock() override;
  stock_handle* get_stock_handle(const char* code) override;
  void load_stock(stock_handle*) override;
  void free_all_fenshi_stock() override;
  trading_calendar* get_calendar() override;
  int get_float_shares(const char*, date_stamp) override;
  void release_buffer_logged(void* buffer) override;
  bool is_day_unavailable(date_stamp date, const char* code) override;
  void run_matching_now() override;
  bool submit_order(order_record*, int) override;
  int get_settings(account_settings*) override;
  void set_settings(const account_settings*) override;
  trade_record* get_trade_history(std::uint32_t, std::uint32_t, int* count) override;
  bool delete_trade_history(std::uint32_t, std::uint32_t) override;
  position_record* get_positions(int* count) override;
  order_record* get_pending_orders(int* count) override;
  std::int64_t get_total_assets() override;
  void release_account_buffer(void* buffer) override;
  price3 get_price_now(int) override;
  void reset_account() override;
  int get_remaining_days() override;
  int set_run_mode(int, date_stamp*) override;
  int get_run_mode() override;
  int* list_calendar_dates(int, int* count) override;
  void release_calendar_buffer(void* buffer) override;
  date_stamp* restore_account_day(date_stamp* out) override;
  int get_handle_state(stock_handle*) override;
  date_stamp previous_trading_day(date_stamp) override;
  int get_adjacent_tick_time(stock_handle*, int which) override;
  int get_fund_curve(fund_point*) override;
  int get_account_state(char* reason, int size) override;
  int get_account_write_state(char* text, int size) override;
  int get_downloads(char* text, int size) override;
  void note_replay_stopped() override;
  bool get_period_mark(period_mark* out) override;
  bool cancel_pending_order(int position, const order_record* order) override;
  int get_cost_settings(cost_settings* out) override;
  bool set_cost_settings(const cost_settings* in) override;
  bool is_day_synthesized(date_stamp date, const char* code) override;

  // The chart history settings KType0..KType6 of general.cfg [KGraph].
  int chart_setting(int i) const { return i >= 0 && i < 7 ? chart_settings_[i] : 0; }

 private:
  // The message handling proper; on_message keeps what it throws inside.
  void handle_message(int code);
  void handle_login();

  int chart_settings_[7] = {};
};
