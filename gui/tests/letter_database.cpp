// A database module as the contract's letter has it, for the tests of the
// desk's fallback: it loads the real module ("database_real.so" beside
// itself in the program directory) and passes every slot on, but answers
// 0 to the database's own code (MSG_DATABASE_SLOT_COUNT), as a database
// without the appended slots does. A desk that asks before it calls an
// appended slot then calls none, and cancels through slot 15.
#include <dlfcn.h>

#include <string>

#include "database/database_interface.h"

namespace {

class letter_database final : public database_interface {
 public:
  letter_database(database_interface* real, close_instance_fn close) : real_(real), close_(close) {}
  ~letter_database() override { close_(real_); }

  int on_message(int code, int param) override {
    if (code == MSG_DATABASE_SLOT_COUNT) return 0;
    return real_->on_message(code, param);
  }
  chart_bar* get_chart_bars(stock_handle* s, int p, date_stamp m, int d, chart_info* i) override {
    return real_->get_chart_bars(s, p, m, d, i);
  }
  void release_buffer(void* b) override { real_->release_buffer(b); }
  tick_record* get_ticks_until(stock_handle* s, date_stamp m, int* c) override { return real_->get_ticks_until(s, m, c); }
  bool get_quote(stock_handle* s, book_block* b, quote_header* h) override { return real_->get_quote(s, b, h); }
  void refresh_all_stock() override { real_->refresh_all_stock(); }
  stock_handle* get_stock_handle(const char* c) override { return real_->get_stock_handle(c); }
  void load_stock(stock_handle* s) override { real_->load_stock(s); }
  void free_all_fenshi_stock() override { real_->free_all_fenshi_stock(); }
  trading_calendar* get_calendar() override { return real_->get_calendar(); }
  int get_float_shares(const char* c, date_stamp d) override { return real_->get_float_shares(c, d); }
  void release_buffer_logged(void* b) override { real_->release_buffer_logged(b); }
  bool is_day_unavailable(date_stamp d, const char* c) override { return real_->is_day_unavailable(d, c); }
  void run_matching_now() override { real_->run_matching_now(); }
  bool submit_order(order_record* o, int a) override { return real_->submit_order(o, a); }
  int get_settings(account_settings* o) override { return real_->get_settings(o); }
  void set_settings(const account_settings* i) override { real_->set_settings(i); }
  trade_record* get_trade_history(std::uint32_t f, std::uint32_t t, int* c) override {
    return real_->get_trade_history(f, t, c);
  }
  bool delete_trade_history(std::uint32_t f, std::uint32_t t) override { return real_->delete_trade_history(f, t); }
  position_record* get_positions(int* c) override { return real_->get_positions(c); }
  order_record* get_pending_orders(int* c) override { return real_->get_pending_orders(c); }
  std::int64_t get_total_assets() override { return real_->get_total_assets(); }
  void release_account_buffer(void* b) override { real_->release_account_buffer(b); }
  price3 get_price_now(int c) override { return real_->get_price_now(c); }
  void reset_account() override { real_->reset_account(); }
  int get_remaining_days() override { return real_->get_remaining_days(); }
  int set_run_mode(int m, date_stamp* d) override { return real_->set_run_mode(m, d); }
  int get_run_mode() override { return real_->get_run_mode(); }
  int* list_calendar_dates(int k, int* c) override { return real_->list_calendar_dates(k, c); }
  void release_calendar_buffer(void* b) override { real_->release_calendar_buffer(b); }
  date_stamp* restore_account_day(date_stamp* o) override { return real_->restore_account_day(o); }
  int get_handle_state(stock_handle* s) override { return real_->get_handle_state(s); }
  date_stamp previous_trading_day(date_stamp d) override { return real_->previous_trading_day(d); }
  int get_adjacent_tick_time(stock_handle* s, int w) override { return real_->get_adjacent_tick_time(s, w); }
  int get_fund_curve(fund_point* b) override { return real_->get_fund_curve(b); }
  // The appended slots stay reachable for the other modules (the replay
  // clock calls 37 and 38); the desk must not call them here.
  int get_account_state(char* r, int s) override { return real_->get_account_state(r, s); }
  int get_account_write_state(char* t, int s) override { return real_->get_account_write_state(t, s); }
  void note_replay_stopped() override { real_->note_replay_stopped(); }
  bool get_period_mark(period_mark* o) override { return real_->get_period_mark(o); }
  bool cancel_pending_order(int p, const order_record* o) override { return real_->cancel_pending_order(p, o); }
  int get_cost_settings(cost_settings* o) override { return real_->get_cost_settings(o); }
  bool set_cost_settings(const cost_settings* c) override { return real_->set_cost_settings(c); }
  bool is_day_synthesized(date_stamp d, const char* c) override { return real_->is_day_synthesized(d, c); }

 private:
  database_interface* real_;
  close_instance_fn close_;
};

letter_database* the_instance = nullptr;

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  if (the_instance) return the_instance;
  Dl_info self{};
  if (!dladdr(reinterpret_cast<void*>(&open_instance), &self) || !self.dli_fname) return nullptr;
  std::string dir = self.dli_fname;
  dir = dir.substr(0, dir.rfind('/') + 1);
  // Loaded for the process's life: the instance's code must stay mapped.
  void* real = dlopen((dir + "database_real.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!real) return nullptr;
  auto open = reinterpret_cast<open_instance_fn>(dlsym(real, open_instance_export));
  auto close = reinterpret_cast<close_instance_fn>(dlsym(real, close_instance_export));
  if (!open || !close) return nullptr;
  auto* instance = static_cast<database_interface*>(open(host));
  if (!instance) return nullptr;
  the_instance = new letter_database(instance, close);
  return the_instance;
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) {
  if (instance == the_instance) the_instance = nullptr;
  delete instance;
}
