// The trading calendar object on a calendar set up by the test.
#include "database/calendar/trading_calendar_object.h"

#include <gtest/gtest.h>

#include <set>

#include "database/calendar/calendar_state.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/tests/recording_modules.h"
#include "tests/fakes/fake_host.h"

namespace {

// Weekdays from 2008-01-02 on, skipping nothing else: enough for the rules.
std::vector<day_date> weekdays(int count) {
  std::vector<day_date> days;
  // Noon keeps a daylight-saving shift from moving the date to a neighbouring day.
  std::tm t{};
  t.tm_year = 108;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 12;
  while (static_cast<int>(days.size()) < count) {
    // mktime turns a day past the end of the month into the right date, so 32 January becomes 1
    // February, and fills in the weekday tested next. The list starts 2, 3, 4, 7, 8, 9, 10
    // January, which puts Monday the 7th at index 3.
    std::mktime(&t);
    if (t.tm_wday != 0 && t.tm_wday != 6)
      days.push_back(day_date::make(unsigned(t.tm_year + 1900), unsigned(t.tm_mon + 1), unsigned(t.tm_mday)));
    ++t.tm_mday;
  }
  return days;
}

// Gives each test a fresh calendar of 250 weekdays in the module-wide state and an object working
// on it. Tests change that state directly, so they can set up calendars the object would not load
// itself.
class trading_calendar_test : public ::testing::Test {
 protected:
  void SetUp() override {
    host.set_module(MODULE_HERALD, &herald);
    host.set_module(MODULE_SIGNIN, &user);
    the_module().host = &host;
    calendar_state& c = the_module().calendar;
    c.loaded = true;  // construction must not go to the network here
    c.host = &host;
    c.days = weekdays(250);
    c.index = 0;
    the_module().run.run_mode = RUN_MODE_TRADING;
    // Created last, because the loaded flag must already be set when the object is constructed.
    object.reset(create_trading_calendar(&host, nullptr));
  }
  // The object is still alive here; it is destroyed later with the fixture. It is the last member
  // declared, so it goes before the host it was created with.
  void TearDown() override {
    the_module().host = nullptr;
    the_module().calendar.host = nullptr;
    the_module().calendar.days.clear();
    the_module().run.run_mode = RUN_MODE_NONE;
  }
  fake_host host;
  recording_herald herald;
  fake_signin user{"alice"};
  std::unique_ptr<trading_calendar> object;
};

TEST_F(trading_calendar_test, random_start_days_avoid_the_oldest_hundred_of_a_long_calendar) {
  struct range_case {
    int days, lowest, highest;
  };
  // With 250 days the first hundred are skipped, leaving 100 to 249. With 101 days only index 100
  // remains, and 60 days are too few to skip any, so all of them may be drawn.
  for (range_case c : {range_case{250, 100, 249}, range_case{60, 0, 59}, range_case{101, 100, 100}}) {
    SCOPED_TRACE(c.days);
    the_module().calendar.days = weekdays(c.days);
    // Seeded with the time at every call: calls within one second agree.
    std::set<int> seen;
    for (int i = 0; i < 50; ++i) {
      date_stamp day{};
      object->pick_random_start_day(&day, 0);
      const int index = the_module().calendar.index.load();
      ASSERT_GE(index, c.lowest);
      ASSERT_LE(index, c.highest);
      EXPECT_EQ(day, date_of_index(index));
      seen.insert(index);
    }
    // Fifty quick calls may all share one seed and give one index, so a spread of values cannot be
    // demanded.
    EXPECT_FALSE(seen.empty());
  }
  the_module().calendar.days.clear();
  the_module().calendar.index = 0;
  // A date other than zero shows that the call overwrites it even when there is no day to choose.
  date_stamp day = date_stamp::make(2001, 1, 1);
  object->pick_random_start_day(&day, 0);  // empty calendar: no division by zero
  EXPECT_EQ(day, date_stamp{});
  EXPECT_EQ(the_module().calendar.index.load(), 0);
}

TEST_F(trading_calendar_test, index_and_next_day_of_trading_days_and_of_a_saturday) {
  const auto& days = the_module().calendar.days;
  const int last = static_cast<int>(days.size()) - 1;
  struct lookup_case {
    const char* name;
    date_stamp date;
    int index;
    bool has_next;
    date_stamp next;
  };
  // A date missing from the calendar gets the last index, which is why the Saturday has no next
  // day, though a date before the start gets index 0. The time of day plays no part in the match.
  const lookup_case cases[] = {
      {"first day", days[0].to_stamp(), 0, true, days[1].to_stamp()},
      {"a middle day, time ignored", date_stamp::make(2008, 1, 7, 10, 30, 0), 3, true, days[4].to_stamp()},
      {"a Saturday between two trading days", date_stamp::make(2008, 1, 5), last, false, {}},
      {"before the first day", date_stamp::make(2007, 12, 31), 0, true, days[1].to_stamp()},
      {"the last day", days.back().to_stamp(), last, false, {}},
  };
  for (const lookup_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(object->index_of_date(c.date), c.index);
    date_stamp next{};
    EXPECT_EQ(object->next_trading_day(c.date, &next), c.has_next);
    if (c.has_next) {
      EXPECT_EQ(next, c.next);
    }
  }
  // The first day does have a successor, so the false result comes from the null output pointer
  // alone.
  EXPECT_FALSE(object->next_trading_day(days[0].to_stamp(), nullptr));
  the_module().calendar.days.clear();
  EXPECT_EQ(object->index_of_date(date_stamp::make(2008, 1, 7)), -1);
  date_stamp out{};
  EXPECT_FALSE(object->next_trading_day(date_stamp::make(2008, 1, 7), &out));
}

TEST_F(trading_calendar_test, set_current_day_moves_the_replay_and_reports_it_once) {
  // 8 January is index 4. The time passed in is dropped: the current day comes back as a bare
  // date.
  EXPECT_TRUE(object->set_current_day(date_stamp::make(2008, 1, 8, 9, 30, 0)));
  EXPECT_EQ(the_module().calendar.index.load(), 4);
  date_stamp current{};
  object->current_day_date(&current);
  EXPECT_EQ(current, date_stamp::make(2008, 1, 8));
  EXPECT_EQ(herald.calls(), std::vector<std::string>{"action alice 2 20080108"});

  // index_of_date gives the last index for this same Saturday, so the refusal matters: without it
  // the replay would jump to the end of the calendar.
  EXPECT_FALSE(object->set_current_day(date_stamp::make(2008, 1, 5)));  // Saturday
  EXPECT_EQ(the_module().calendar.index.load(), 4);
  EXPECT_EQ(herald.calls().size(), 1u);  // no report for a holiday
}

// A day after the limit is not refused but replaced: 3 March becomes 10 January, the call still
// succeeds, and the report names the day actually set.
TEST_F(trading_calendar_test, free_replay_never_goes_past_the_max_day) {
  the_module().run.run_mode = RUN_MODE_FREE_REPLAY;
  the_module().run.max_day = make_date_key(2008, 1, 10);
  EXPECT_TRUE(object->set_current_day(date_stamp::make(2008, 3, 3)));
  date_stamp current{};
  object->current_day_date(&current);
  EXPECT_EQ(current, date_stamp::make(2008, 1, 10));
  EXPECT_EQ(herald.calls(), std::vector<std::string>{"action alice 1 20080110"});
}

TEST_F(trading_calendar_test, the_price_adjustment_switch_is_shared_by_every_object) {
  std::unique_ptr<trading_calendar> other(create_trading_calendar(&host, nullptr));
  // Each object writes once and the other reads, so the sharing is checked both ways. Ending on 1
  // also matters because the fixture does not reset the switch between tests.
  object->set_price_adjustment(0);
  EXPECT_EQ(other->get_price_adjustment(), 0);
  other->set_price_adjustment(1);
  EXPECT_EQ(object->get_price_adjustment(), 1);
  EXPECT_EQ(object->on_message(MSG_DAY_END, 0), 0);
}

}  // namespace
