// The shipped module files honour the module contract.
#include <gtest/gtest.h>

#include "database/database_interface.h"
#include "schedule/schedule_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"
#include "tests/fakes/neutral_database.h"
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
class calendar_stub final : public neutral_calendar {
 public:
  date_stamp* current_day_date(date_stamp* out) override {
    *out = date_stamp::make(2009, 3, 2);
    return out;
  }
};

class database_stub final : public neutral_database {
 public:
  int handle_state = 3;
  int loads = 0;
  calendar_stub calendar;

  void load_stock(stock_handle*) override { ++loads; }
  trading_calendar* get_calendar() override { return &calendar; }
  int get_handle_state(stock_handle*) override { return handle_state; }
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
