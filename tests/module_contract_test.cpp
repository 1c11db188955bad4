// The shipped module files honour the module contract.
#include <gtest/gtest.h>

#include "database/database_interface.h"
#include "schedule/schedule_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"
#include "tests/fakes/program_world.h"

#include <stdlib.h>

namespace {

TEST(module_contract, every_module_exports_both_functions_and_close_of_null_does_nothing) {
  for (unsigned i = 1; i < MODULE_COUNT; ++i) {
    SCOPED_TRACE(module_file_names[i]);
    module_library lib(module_file_names[i]);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    lib.close(nullptr);
  }
}

TEST(module_contract, herald_and_database_are_single_instance_and_signin_is_not) {
  program_world world;  // the database fetches its server list and calendar when created
  setenv("TARSEL_PROGRAM_DIR", world.dir().c_str(), 1);
  struct multiplicity_case {
    unsigned index;
    bool single;
  };
  for (multiplicity_case c : {multiplicity_case{MODULE_HERALD, true}, {MODULE_DATABASE, true}, {MODULE_SIGNIN, false}}) {
    SCOPED_TRACE(module_file_names[c.index]);
    fake_host host;
    module_library lib(module_file_names[c.index]);
    ASSERT_TRUE(lib.loaded());
    super_interface* first = lib.open(&host);
    super_interface* second = lib.open(&host);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first == second, c.single);
    lib.close(first);
    if (!c.single) lib.close(second);
  }
  unsetenv("TARSEL_PROGRAM_DIR");
}

// A database stand-in with a calendar on a fixed day and stock handles whose
// state the test sets.
class calendar_stub final : public trading_calendar {
 public:
  int get_price_adjustment() override { return 1; }
  void set_price_adjustment(int) override {}
  date_stamp* pick_random_start_day(date_stamp* out, int) override { return out; }
  date_stamp* current_day_date(date_stamp* out) override {
    *out = date_stamp::make(2009, 3, 2);
    return out;
  }
  int index_of_date(date_stamp) override { return 0; }
  bool set_current_day(date_stamp) override { return false; }
  bool next_trading_day(date_stamp, date_stamp*) override { return false; }
  const char* current_data_host() override { return nullptr; }
};

class database_stub final : public database_interface {
 public:
  int handle_state = 3;
  int loads = 0;
  calendar_stub calendar;

  chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) override { return nullptr; }
  void release_buffer(void*) override {}
  tick_record* get_ticks_until(stock_handle*, date_stamp, int*) override { return nullptr; }
  bool get_quote(stock_handle*, book_block*, quote_header*) override { return false; }
  void refresh_all_stock() override {}
  stock_handle* get_stock_handle(const char*) override { return nullptr; }
  void load_stock(stock_handle*) override { ++loads; }
  void free_all_fenshi_stock() override {}
  trading_calendar* get_calendar() override { return &calendar; }
  int get_float_shares(const char*, date_stamp) override { return 0; }
  void release_buffer_logged(void*) override {}
  bool is_day_unavailable(date_stamp, const char*) override { return false; }
  void run_matching_now() override {}
  bool submit_order(order_record*, int) override { return false; }
  int get_settings(account_settings*) override { return 0; }
  void set_settings(const account_settings*) override {}
  trade_record* get_trade_history(std::uint32_t, std::uint32_t, int*) override { return nullptr; }
  bool delete_trade_history(std::uint32_t, std::uint32_t) override { return false; }
  position_record* get_positions(int*) override { return nullptr; }
  order_record* get_pending_orders(int*) override { return nullptr; }
  std::int64_t get_total_assets() override { return 0; }
  void release_buffer_2(void*) override {}
  price3 get_price_now(int) override { return {}; }
  void reset_account() override {}
  int get_remaining_days() override { return 0; }
  int set_run_mode(int, date_stamp*) override { return 0; }
  int get_run_mode() override { return 0; }
  int* list_calendar_dates(int, int*) override { return nullptr; }
  void release_buffer_3(void*) override {}
  date_stamp* restore_account_day(date_stamp* out) override { return out; }
  int get_handle_state(stock_handle*) override { return handle_state; }
  date_stamp previous_trading_day(date_stamp d) override { return d; }
  int get_adjacent_tick_time(stock_handle*, int) override { return 0; }
  int get_fund_curve(fund_point*) override { return 0; }
};

TEST(module_contract, schedule_gives_the_replay_moment_and_loads_stocks_without_data) {
  fake_host host;
  database_stub database;
  host.set_module(MODULE_DATABASE, &database);
  module_library lib(module_file_names[MODULE_SCHEDULE]);
  ASSERT_TRUE(lib.loaded());
  auto* schedule = static_cast<schedule_interface*>(lib.open(&host));
  ASSERT_NE(schedule, nullptr);

  date_stamp moment{};
  EXPECT_NE(schedule->get_replay_moment(&moment), 0);
  EXPECT_EQ(moment, date_stamp::make(2009, 3, 2, 9, 30, 0));

  auto* handle = reinterpret_cast<stock_handle*>(&moment);  // opaque to schedule
  schedule->ensure_stock_loaded(handle);
  EXPECT_EQ(database.loads, 1);
  database.handle_state = 1;  // has data: nothing to load
  schedule->ensure_stock_loaded(handle);
  EXPECT_EQ(database.loads, 1);
  lib.close(schedule);
}

}  // namespace
