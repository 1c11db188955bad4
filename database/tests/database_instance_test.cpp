// The database instance through its operation table: construction, the
// message handling, sign-in and the date-limit rule. The instance is made
// once per process (its calendar loads once), against a loopback server.
#include "database/database_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cinttypes>
#include <filesystem>
#include <mutex>

#include "database/account/day_handlers.h"
#include "database/calendar/calendar_state.h"
#include "database/daily_record.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/tests/recording_modules.h"
#include "platform/debug_trace.h"
#include "platform/message_box.h"
#include "platform/sleep.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/program_world.h"

namespace {

// Collects trace lines and message boxes. The callbacks are static because the hooks take plain
// function pointers; the object itself travels as the self argument.
struct captured {
  std::mutex lock;
  std::vector<std::string> traces, messages;
  static void trace(void* self, const char* line) {
    auto* c = static_cast<captured*>(self);
    std::lock_guard<std::mutex> guard(c->lock);
    c->traces.push_back(line);
  }
  static int message(void* self, const char* caption, const char* text, unsigned) {
    auto* c = static_cast<captured*>(self);
    std::lock_guard<std::mutex> guard(c->lock);
    c->messages.push_back(std::string(caption) + ": " + text);
    // Answers as if the user had pressed OK, so a message does not hold up the test.
    return platform::IDOK;
  }
  // Trace lines that start with `prefix`, taken out of the capture.
  std::vector<std::string> take(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> hits;
    for (const auto& t : traces)
      if (t.rfind(prefix, 0) == 0) hits.push_back(t);
    // Lines without the prefix are dropped as well, so a second call sees just what was traced in
    // between. An empty prefix matches every line and serves to clear the capture.
    traces.clear();
    return hits;
  }
};

class database_instance_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world = new program_world;
    // The second text holds the chart settings that the constructor reads: two numbers, one value
    // that is no number, and four keys left out.
    world->write_general_cfg("server=0\n", "KType0=5\nKType3=-2\nKType6=abc\n");
    world->serve_date_limits({date_limit_record{600000, day_date::make(2008, 5, 12)}});
    // Configuration, server data and this variable must be in place before the instance is
    // constructed, since its constructor already loads the calendar and the chart settings.
    setenv("TARSEL_PROGRAM_DIR", world->dir().c_str(), 1);
    host = new fake_host;
    herald = new recording_herald;
    user = new fake_signin("alice");
    host->set_module(MODULE_HERALD, herald);
    host->set_module(MODULE_SIGNIN, user);
    seen = new captured;
    // Installed before the construction below, so that its traces and messages are captured too.
    platform::set_debug_sink(&captured::trace, seen);
    platform::set_message_presenter(&captured::message, seen);
    instance = new database_instance(host);
    host->set_module(MODULE_DATABASE, instance);
  }
  static void TearDownTestSuite() {
    // Both hooks are process-wide; clearing them ends the calls into seen.
    platform::set_debug_sink(nullptr, nullptr);
    platform::set_message_presenter(nullptr, nullptr);
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  void SetUp() override {
    // Drops trace lines left by an earlier test. Captured messages stay, which is why the message
    // check below looks at the last one.
    seen->take("");
    the_module().run.run_mode = RUN_MODE_NONE;
  }

  static program_world* world;
  static fake_host* host;
  static recording_herald* herald;
  static fake_signin* user;
  static captured* seen;
  static database_instance* instance;
};
program_world* database_instance_test::world;
fake_host* database_instance_test::host;
recording_herald* database_instance_test::herald;
fake_signin* database_instance_test::user;
captured* database_instance_test::seen;
database_instance* database_instance_test::instance;

TEST_F(database_instance_test, construction_starts_the_herald_loads_the_calendar_and_reads_chart_settings) {
  std::vector<std::string> calls = herald->calls();
  // Stops the test before the two indexed reads below could run past the end.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "aux");
  EXPECT_EQ(calls[1].rfind("version_check ", 0), 0u);
  ASSERT_NE(instance->get_calendar(), nullptr);
  EXPECT_EQ(the_module().calendar.count(), 9);
  EXPECT_EQ(instance->get_calendar()->get_price_adjustment(), 1);
  // Missing keys and the text "abc" read as 0, while the negative value of KType3 is kept.
  const int expected[7] = {5, 0, 0, -2, 0, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(instance->chart_setting(i), expected[i]) << i;

  // A later instance reads its chart settings again but not the calendar.
  world->write_general_cfg();  // no KGraph values
  {
    // The inner scope ends this second instance before the module's pointer is set back to the
    // first one.
    database_instance again(host);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(again.chart_setting(i), 0) << i;
    EXPECT_EQ(herald->calls().size(), calls.size() + 1);  // only another "aux"
  }
  the_module().instance = instance;  // the module makes one instance; this test made two
}

TEST_F(database_instance_test, sign_in_binds_the_user_sets_the_max_day_and_loads_the_listing_dates) {
  instance->on_message(MSG_LOGIN, 0);
  EXPECT_EQ(seen->take("login =====").size(), 1u);
  EXPECT_EQ(the_module().store.user(), "alice");
  // The key is year * 65536 + month * 256 + day, here 131727624.
  EXPECT_EQ(the_module().run.max_day.load(), make_date_key(2010, 1, 8));
  EXPECT_EQ(herald->calls().back(), "login alice");

  // Listed on 2008-05-12: the day before is unavailable without a look at the bars.
  world->server().clear_requests();
  EXPECT_TRUE(instance->is_day_unavailable(date_stamp::make(2008, 5, 9), "600000"));
  EXPECT_EQ(world->server().request_count(), 0u);

  // From the listing day on, the daily bars decide.
  std::string year;
  // The 13th is left out on purpose: it lies after the listing date, so its missing bar alone
  // makes it unavailable.
  for (day_date d : {day_date::make(2008, 5, 12), day_date::make(2008, 5, 14)}) {
    daily_record r{};
    r.date = d;
    r.bar.close = price3{10, 0};
    // The file content is the records' raw bytes one after another.
    year.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  world->serve_packed("/data/db/2008/sh/600000/day/2008-600000.day", year);
  EXPECT_FALSE(instance->is_day_unavailable(date_stamp::make(2008, 5, 12), "600000"));
  EXPECT_TRUE(instance->is_day_unavailable(date_stamp::make(2008, 5, 13), "600000"));
  // A time of day does not matter; the bar is found by its date.
  EXPECT_FALSE(instance->is_day_unavailable(date_stamp::make(2008, 5, 14, 10, 0, 0), "600000"));

  // A failed download of the list is reported and keeps the list as it was.
  std::filesystem::remove(world->dir() + "data/date_limit.db");
  world->server().inject("/data/date_limit.db", test_support::http_fault::not_found);
  instance->on_message(MSG_LOGIN, 0);
  {
    // The presenter appends under the same lock. The mutex is not recursive, so the block releases
    // it before the instance is called again.
    std::lock_guard<std::mutex> guard(seen->lock);
    ASSERT_FALSE(seen->messages.empty());
    EXPECT_EQ(seen->messages.back(), "database: 下载 data/date_limit.db 失败!");
  }
  // The 2008-05-12 record is still in force after the failure, so the 9th stays unavailable.
  EXPECT_TRUE(instance->is_day_unavailable(date_stamp::make(2008, 5, 9), "600000"));

  // A later list goes in front; the earlier records stay behind it. (A file
  // that failed everywhere is asked for again only after the check
  // interval.)
  world->server().clear_faults();
  world->serve_date_limits({date_limit_record{1, day_date::make(2009, 1, 5)}});
  // Outlasts the check interval; with a shorter wait the list would not be asked for again.
  platform::sleep_ms(5100);
  instance->on_message(MSG_LOGIN, 0);
  std::lock_guard<std::mutex> guard(the_module().date_limits_lock);
  ASSERT_EQ(the_module().date_limits.size(), 2u);
  // The unary plus passes a plain value to the macro instead of a reference to the record's field.
  EXPECT_EQ(+the_module().date_limits[0].code, 1);
  EXPECT_EQ(+the_module().date_limits[1].code, 600000);
}

TEST_F(database_instance_test, day_messages_follow_the_run_mode) {
  struct day_case {
    int run_mode, code;
    std::vector<std::string> handled;
  };
  const day_case cases[] = {
      {RUN_MODE_NONE, MSG_DAY_START, {"[database] open_trading_day"}},
      {RUN_MODE_FREE_REPLAY, MSG_DAY_START, {}},
      {RUN_MODE_TRADING, MSG_DAY_START, {"[database] open_trading_day"}},
      {RUN_MODE_NONE, MSG_DAY_END, {}},
      {RUN_MODE_FREE_REPLAY, MSG_DAY_END, {"[database] free replay day advance"}},
      {RUN_MODE_TRADING, MSG_DAY_END, {"[database] close_trading_day"}},
      {RUN_MODE_FREE_REPLAY, MSG_SESSION_END, {"[database] session end"}},
      {RUN_MODE_TRADING, MSG_STOP, {}},
      // Within 5 s of the latest sign-in no check of its session can have
      // been made: the rejection is an earlier session's.
      {RUN_MODE_TRADING, MSG_SESSION_INVALID,
       {"[database] session taken over", "[database] session rejection within 5 s of a sign-in: nothing changes"}},
  };
  note_sign_in();
  for (const day_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.run_mode) + " " + std::to_string(c.code));
    // The session's own end: nobody is signed in any more.
    if (c.code == MSG_SESSION_END) user->logout();
    the_module().run.run_mode = c.run_mode;
    the_module().day_start_index = no_day_start_index;  // each case on a day not started yet
    EXPECT_EQ(instance->on_message(c.code, 0), 0);
    EXPECT_EQ(seen->take("[database]"), c.handled);
    EXPECT_EQ(instance->get_run_mode(), c.run_mode);
    user->sign_in_again();
  }
}

TEST_F(database_instance_test, day_check_acts_once_per_calendar_day_after_it_is_armed) {
  the_module().run.run_mode = RUN_MODE_TRADING;
  the_module().day_start_index = no_day_start_index;
  // The calendar index stands for the current day. Changing it is how this test moves to another
  // day.
  the_module().calendar.index = 3;
  instance->on_message(MSG_DAY_CHECK, 0);
  EXPECT_TRUE(seen->take("[database]").empty());  // not armed yet
  instance->on_message(MSG_DAY_CHECK_ON, 0);
  instance->on_message(MSG_DAY_CHECK, 0);
  instance->on_message(MSG_DAY_CHECK, 0);
  EXPECT_EQ(seen->take("[database]").size(), 1u);  // the same day once
  instance->on_message(MSG_DAY_START, 0);
  EXPECT_TRUE(seen->take("[database]").empty());  // one record for both messages
  // A new index differs from the day recorded as started, so the check acts again without being
  // armed anew.
  the_module().calendar.index = 4;
  instance->on_message(MSG_DAY_CHECK, 0);
  EXPECT_EQ(seen->take("[database]").size(), 1u);
  the_module().run.run_mode = RUN_MODE_FREE_REPLAY;
  // The day is changed as well, so the silence comes from the run mode and not from a day already
  // handled.
  the_module().calendar.index = 5;
  instance->on_message(MSG_DAY_CHECK, 0);
  EXPECT_TRUE(seen->take("[database]").empty());  // free replay never runs it
}

TEST_F(database_instance_test, buffers_go_back_through_any_release_slot) {
  // Null is accepted and does nothing.
  instance->release_buffer(nullptr);
  instance->release_account_buffer(std::malloc(16));
  instance->release_calendar_buffer(std::malloc(16));
  void* buffer = std::malloc(16);
  char expected[64];
  // The text is made before the release, because the pointer's value may not be used afterwards.
  // The address is padded to at least eight digits, so null prints as "00000000" and longer
  // addresses are not cut.
  std::snprintf(expected, sizeof expected, "Free %08" PRIxPTR, reinterpret_cast<std::uintptr_t>(buffer));
  instance->release_buffer_logged(buffer);
  instance->release_buffer_logged(nullptr);
  EXPECT_EQ(seen->take("Free "), (std::vector<std::string>{expected, "Free 00000000"}));
  // Without a stock handle the answer is 0.
  EXPECT_EQ(instance->get_adjacent_tick_time(nullptr, 0), 0);
}

// The database's own code, asked directly: the number of slots of its
// table, 0 to 44 (is_day_synthesized, the last, is slot 44). Every other
// code still answers 0.
TEST_F(database_instance_test, its_own_code_answers_the_number_of_its_slots) {
  EXPECT_EQ(instance->on_message(MSG_DATABASE_SLOT_COUNT, 0), 45);
  EXPECT_EQ(database_slot_count, 45);
  EXPECT_EQ(instance->on_message(MSG_DATABASE_SLOT_COUNT + 1, 0), 0);
  EXPECT_EQ(instance->on_message(0x3000000, 0), 0);
  // The slot is there to call: with no pending order it refuses.
  database_interface* table = instance;
  EXPECT_FALSE(table->cancel_pending_order(-1, nullptr));
  // So are the broker's costs: with no account open there are none to
  // read or set.
  cost_settings costs{1, 2, 1};
  EXPECT_EQ(table->get_cost_settings(&costs), 0);
  EXPECT_EQ(costs.min_commission, 1);
  EXPECT_FALSE(table->set_cost_settings(&broker_costs));
}

}  // namespace
