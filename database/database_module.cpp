// database module: a single instance kept in a module-wide variable.
// Operations answer their neutral result until their part of the module is
// built.
#include "database/database_interface.h"

namespace {

class database_instance final : public database_interface {
 public:
  explicit database_instance(host_interface* host) : host_(host) {}

  chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) override { return nullptr; }
  void release_buffer(void*) override {}
  tick_record* get_ticks_until(stock_handle*, date_stamp, int* count) override {
    if (count) *count = 0;
    return nullptr;
  }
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
  trade_record* get_trade_history(std::uint32_t, std::uint32_t, int* count) override {
    if (count) *count = 0;
    return nullptr;
  }
  bool delete_trade_history(std::uint32_t, std::uint32_t) override { return false; }
  position_record* get_positions(int* count) override {
    if (count) *count = 0;
    return nullptr;
  }
  order_record* get_pending_orders(int* count) override {
    if (count) *count = 0;
    return nullptr;
  }
  std::int64_t get_total_assets() override { return 0; }
  void release_buffer_2(void* buffer) override { release_buffer(buffer); }
  price3 get_price_now(int) override { return price3{0, 0}; }
  void reset_account() override {}
  int get_remaining_days() override { return 0; }
  int set_run_mode(int, date_stamp*) override { return 0; }
  int get_run_mode() override { return 0; }
  int* list_calendar_dates(int, int* count) override {
    if (count) *count = 0;
    return nullptr;
  }
  void release_buffer_3(void* buffer) override { release_buffer(buffer); }
  date_stamp* restore_account_day(date_stamp* out) override { return out; }
  int get_handle_state(stock_handle*) override { return 4; }
  date_stamp previous_trading_day(date_stamp) override { return date_stamp{}; }
  int get_adjacent_tick_time(stock_handle*, int) override { return 0; }
  int get_fund_curve(fund_point*) override { return 0; }

 private:
  host_interface* host_;
};

database_instance* g_instance = nullptr;

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    if (!g_instance) g_instance = new database_instance(host);
    return g_instance;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) {
  if (!instance) return;
  if (instance == g_instance) g_instance = nullptr;
  delete instance;
}
