// The stock slots of the database instance as another module uses them,
// against a loopback data server that serves the market files: a stock
// loaded over HTTP with the history general.cfg asks for, its quote and
// ticks, daily and weekly charts over the turn of the year, and a second
// load that asks the server for nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <set>

#include "database/book_block.h"
#include "database/calendar/calendar_state.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/database_instance.h"
#include "database/module_state.h"
#include "database/quote_header.h"
#include "database/tests/recording_modules.h"
#include "database/tests/stock_market_fixture.h"
#include "database/tests/stock_scenario.h"
#include "database/tests/stock_world.h"
#include "database/trading_seconds.h"
#include "platform/message_box.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/program_world.h"

namespace {

const char* code = "600000";
// A Wednesday early in the year, so that two trading days back is still 2010 while longer charts
// reach into 2009.
const day_date replay = day_date::make(2010, 1, 6);

// Copies the records' raw memory into a string, the form serve_packed takes; the layout in memory
// is the file format.
template <class R>
std::string bytes_of(const std::vector<R>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(R));
}

// The arguments differ for each calendar day (1006 on 6 January), and calling again for a day
// gives the expected values without storing them.
std::vector<tick_record> ticks_on(day_date d) { return stock_scenario::day_of_ticks(d.key(), 1000 + d.day); }

// Stands in for the message box: it notes "caption|text" in the vector behind `seen` and answers
// OK at once.
int record_message(void* seen, const char* caption, const char* text, unsigned) {
  static_cast<std::vector<std::string>*>(seen)->push_back(std::string(caption) + "|" + text);
  return platform::IDOK;
}

TEST(stock_module, a_stock_served_over_http_through_the_database_table) {
  program_world world;  // calendar 2009-12-28 .. 2010-01-08
  world.write_general_cfg("server=0\n", "KType0=2\nKType1=2\nKType5=4\n");
  const std::string root = "/data/db/";
  std::vector<daily_record> y2009, y2010;
  std::vector<five_minute_record> m200912, m201001;
  for (const day_date d : program_world::default_calendar()) {
    const std::vector<tick_record> ticks = ticks_on(d);
    (d.year == 2009 ? y2009 : y2010).push_back(stock_fixture::daily_bar_of(d, ticks));
    (d.year == 2009 ? m200912 : m201001).push_back(stock_fixture::five_minute_bars_of(d, ticks));
    char name[64];
    std::snprintf(name, sizeof name, "%04u/sh/600000/fenbi/%04u%02u%02u-600000.dbz", d.year, d.year, d.month, d.day);
    const std::vector<std::uint8_t> file = stock_fixture::tick_file(ticks);
    world.serve_packed(root + name, std::string(file.begin(), file.end()));
  }
  world.serve_packed(root + "2009/sh/600000/day/2009-600000.day", bytes_of(y2009));
  world.serve_packed(root + "2010/sh/600000/day/2010-600000.day", bytes_of(y2010));
  world.serve_packed(root + "2009/sh/600000/m5/200912-600000.db5", bytes_of(m200912));
  world.serve_packed(root + "2010/sh/600000/m5/201001-600000.db5", bytes_of(m201001));
  world.serve_packed("/data/gb/sh/600000.gb", bytes_of(std::vector<gb_record>{
                                                  stock_fixture::float_share_record(day_date::make(2009, 1, 1), 20000)}));
  world.serve_packed("/data/ex/sh/600000.ex",
                     bytes_of(std::vector<ex_record>{stock_fixture::action(day_date::make(2010, 1, 5), EX_SUBTRACT, 0.1)}));

  setenv("TARSEL_PROGRAM_DIR", world.dir().c_str(), 1);
  std::vector<std::string> messages;
  platform::set_message_presenter(&record_message, &messages);
  fake_host host;
  recording_herald herald;
  fake_signin user("alice");
  replay_clock_fake clock;
  host.set_module(MODULE_HERALD, &herald);
  host.set_module(MODULE_SIGNIN, &user);
  host.set_module(MODULE_SCHEDULE, &clock);
  database_instance instance(&host);
  database_interface* db = &instance;
  host.set_module(MODULE_DATABASE, db);
  ASSERT_TRUE(db->get_calendar()->set_current_day(replay.to_stamp()));
  clock.set_moment(date_stamp::make(2010, 1, 6, 10, 30, 0));

  // Loading fetches the replay day's files and the history the settings ask for.
  world.server().clear_requests();
  stock_handle* handle = db->get_stock_handle(code);
  EXPECT_EQ(db->get_handle_state(handle), 3);
  db->load_stock(handle);
  EXPECT_EQ(db->get_handle_state(handle), 0);
  std::set<std::string> ticks_fetched;
  for (const auto& r : world.server().requests())
    if (r.path.find("/fenbi/") != std::string::npos) ticks_fetched.insert(r.path.substr(r.path.rfind('/') + 1));
  // With the replay day's mark (none here: a day of real ticks).
  EXPECT_EQ(ticks_fetched, (std::set<std::string>{"20100106-600000.dbz", "20100106-600000.syn", "20100105-600000.dbz",
                                                  "20100104-600000.dbz"}));
  EXPECT_TRUE(messages.empty());

  // The quote at 10:30:00 sums the ticks up to it.
  quote_header header{};
  book_block book{};
  ASSERT_TRUE(db->get_quote(handle, &book, &header));
  const std::vector<tick_record> today = ticks_on(replay);
  std::int64_t volume = 0;
  int upto = 0;
  for (const tick_record& t : today)
    if (int(t.time) <= 3600) volume += t.volume, ++upto;
  EXPECT_EQ(+header.volume, volume);
  EXPECT_EQ(+header.ticks_so_far, upto);
  EXPECT_EQ(+header.float_shares, 20000);
  EXPECT_EQ(header.previous_close, y2010[1].bar.close);  // 2010-01-05, the day of the action: unadjusted
  int count = 0;
  tick_record* ticks = db->get_ticks_until(handle, date_stamp::make(2010, 1, 6, 10, 30, 0), &count);
  EXPECT_EQ(count, upto);
  db->release_buffer(ticks);
  EXPECT_EQ(db->get_price_now(600000), today[std::size_t(upto - 1)].price);

  // Daily bars over the turn of the year, adjusted before 2010-01-05.
  chart_info info{};
  chart_bar* days = db->get_chart_bars(handle, PERIOD_DAY, date_stamp::make(2010, 1, 6, 10, 30, 0), 4, &info);
  ASSERT_EQ(info.count, 5);
  EXPECT_EQ(days[0].stamp, date_stamp::make(2009, 12, 30));
  EXPECT_EQ(days[1].stamp, date_stamp::make(2009, 12, 31));
  EXPECT_EQ(days[2].stamp, date_stamp::make(2010, 1, 4));
  EXPECT_EQ(days[1].close.in_cents(), y2009[3].bar.close.in_cents() - 10);
  EXPECT_EQ(days[2].close.in_cents(), y2010[0].bar.close.in_cents() - 10);
  EXPECT_EQ(days[3].close, y2010[1].bar.close);
  EXPECT_EQ(info.ex_rights, 0);
  db->release_account_buffer(days);

  // Weekly: the week of 2009-12-28 ends on Thursday 12-31, the next one is today's.
  chart_bar* weeks = db->get_chart_bars(handle, PERIOD_WEEK, date_stamp::make(2010, 1, 6, 10, 30, 0), 6, &info);
  ASSERT_EQ(info.count, 2);
  EXPECT_EQ(weeks[0].stamp, date_stamp::make(2009, 12, 31));
  EXPECT_EQ(+weeks[0].volume, +y2009[0].bar.volume + y2009[1].bar.volume + y2009[2].bar.volume + y2009[3].bar.volume);
  EXPECT_TRUE(same_date(weeks[1].stamp, replay.to_stamp()));
  db->release_calendar_buffer(weeks);

  // A second load asks the server for nothing.
  world.server().clear_requests();
  clock.set_moment(date_stamp::make(2010, 1, 6, 14, 0, 0));
  db->load_stock(handle);
  EXPECT_EQ(world.server().request_count(), 0u);
  ASSERT_TRUE(db->get_quote(handle, &book, &header));
  EXPECT_GT(+header.time, 3600);

  db->free_all_fenshi_stock();
  EXPECT_EQ(db->get_handle_state(handle), 3);
  platform::set_message_presenter(nullptr, nullptr);
  the_module().host = nullptr;
  unsetenv("TARSEL_PROGRAM_DIR");
}

}  // namespace
