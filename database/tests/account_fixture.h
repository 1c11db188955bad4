// A simulated account to test against: a scratch program directory with
// offline market data (daily files written here), the module state bound to
// user "alice" there with her account open, a trading calendar, a replay clock whose moment the
// test sets, loaded stocks made from tick lists, and the messages shown.
#pragma once

#include "database/account/account_notices.h"
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "database/account/account_session.h"
#include "database/account_settings.h"
#include "database/calendar/calendar_state.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/tests/account_world.h"
#include "database/tests/recording_modules.h"
#include "platform/message_box.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

class account_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "data");
    dir.write("data_local.txt", "");  // offline: the data files written here are the market
    setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
    host.set_module(MODULE_HERALD, &herald);
    host.set_module(MODULE_SIGNIN, &user);
    host.set_module(MODULE_SCHEDULE, &schedule);
    database_module_state& m = the_module();
    m.host = &host;
    m.store.set_user("alice");
    m.pending_orders.clear();
    m.settings = default_account_settings(0);
    m.costs = no_broker_costs;
    set_account_open(true);  // the settings in memory are alice's account
    calendar_state& c = the_module().calendar;
    c.host = &host;
    c.days = weekdays(day_date::make(2008, 1, 2), day_date::make(2008, 3, 31));
    c.index = 0;
    the_module().run.run_mode = RUN_MODE_NONE;
    platform::set_message_presenter(&record_message, this);
  }
  void TearDown() override {
    if (matching_worker_running()) stop_matching_worker();
    platform::set_message_presenter(nullptr, nullptr);
    free_test_stocks();
    the_module().host = nullptr;
    the_module().pending_orders.clear();
    the_module().calendar.host = nullptr;
    the_module().calendar.days.clear();
    the_module().run.run_mode = RUN_MODE_NONE;
    set_account_open(false);
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  static int record_message(void* self, const char* caption, const char* text, unsigned) {
    auto* t = static_cast<account_test*>(self);
    std::lock_guard<std::mutex> guard(t->messages_lock);
    t->messages.push_back(std::string(caption) + ": " + text);
    return platform::IDOK;
  }
  // The queued notices first: these tests call the account's internals,
  // not the module's edge that shows them.
  std::vector<std::string> take_messages() {
    account_notices::show_waiting();
    std::lock_guard<std::mutex> guard(messages_lock);
    std::vector<std::string> taken;
    taken.swap(messages);
    return taken;
  }

  // The calendar day at `index` and its calendar index.
  static day_date day_at(int index) { return the_module().calendar.days[std::size_t(index)]; }
  static int index_of_day(day_date d) { return index_of_date(d.to_stamp()); }
  // Makes `index` the replay day and the clock's moment that day at `t`.
  void replay_at(int index, int t) {
    the_module().calendar.index = index;
    schedule.set(with_trading_time(day_at(index).to_stamp(), t));
  }

  // See ::write_daily_file.
  void write_daily_file(std::int32_t code, unsigned year, const std::map<day_date, price3>& closes) {
    ASSERT_TRUE(::write_daily_file(&host, code, year, closes));
  }
  // A daily file with the same close on every calendar day.
  void trade_every_day(std::int32_t code, price3 close) {
    std::map<day_date, price3> closes;
    for (const day_date& d : the_module().calendar.days) closes[d] = close;
    write_daily_file(code, 2008, closes);
  }

  std::vector<position_record> positions_on_disk() {
    std::vector<position_record> positions;
    the_module().store.read_positions(&positions, the_module().settings);
    return positions;
  }
  std::vector<order_record> orders_on_disk() {
    std::vector<order_record> orders;
    the_module().store.read_orders(&orders);
    return orders;
  }
  account_settings settings_on_disk() {
    account_settings s{};
    EXPECT_TRUE(the_module().store.read_settings(&s));
    return s;
  }

  test_support::scratch_dir dir;
  fake_host host;
  recording_herald herald;
  fake_signin user{"alice"};
  settable_schedule schedule;
  std::mutex messages_lock;
  std::vector<std::string> messages;
};
