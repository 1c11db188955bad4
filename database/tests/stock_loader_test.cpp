// The stock loader over market files made from tables: the history walk
// and the files it makes available, the replay day's data, the previous
// day's summary, the average volume per minute, a stock loaded already, a
// stock not listed yet, a failed download and two loads at once.
#include "database/stocks/stock_loader.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_history_settings.h"
#include "database/market_data/market_ranges.h"
#include "database/module_state.h"
#include "database/stocks/quote_refresh.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_scenario.h"
#include "database/trading_seconds.h"
#include "support/packed_file.h"

namespace {

using namespace stock_scenario;

// The distinct files of a kind ("fenbi", "m5", "day") among fetched
// addresses, by the name part after the kind's directory.
std::set<std::string> files_of(const std::vector<std::string>& urls, const std::string& kind) {
  std::set<std::string> names;
  const std::string marker = "/" + kind + "/";
  for (const std::string& url : urls)
    if (auto at = url.find(marker); at != std::string::npos) names.insert(url.substr(at + marker.size()));
  return names;
}

class stock_loader : public ::testing::Test {
 protected:
  void SetUp() override { write(world); }

  stock_data* load(const char* code) {
    access = world.access();
    return load_stock_data(code, access);
  }

  stock_world world;
  market_data_access access;
};

TEST_F(stock_loader, the_history_walk_prepares_what_the_settings_ask_for) {
  struct walk_case {
    const char* name;
    std::vector<int> ktype;
    std::set<std::string> ticks, months;
  };
  // The replay day's mark (a day made from minute bars) is asked for with
  // its tick file, the earlier days' never.
  const walk_case cases[] = {
      {"no history", {0, 0, 0, 0, 0, 0, 0}, {"20090304-000001.dbz", "20090304-000001.syn"}, {"200903-000001.db5"}},
      {"the daily count bounds the walk", {3, 0, 0, 0, 0, 1, 0}, {"20090304-000001.dbz", "20090304-000001.syn", "20090303-000001.dbz"}, {"200903-000001.db5"}},
      {"three tick days over the suspended day",
       {3, 0, 0, 0, 0, 10, 0},
       {"20090304-000001.dbz", "20090304-000001.syn", "20090303-000001.dbz", "20090227-000001.dbz", "20090226-000001.dbz"},
       {"200903-000001.db5"}},
      {"five-minute days: the largest of KType1-4", {0, 1, 4, 2, 0, 0, 5}, {"20090304-000001.dbz", "20090304-000001.syn"},
       {"200903-000001.db5", "200902-000001.db5"}},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    stock_ops::free_all_fenshi_stock();
    world.set_history(c.ktype);
    world.clear_fetched();
    ASSERT_NE(load("000001"), nullptr);
    EXPECT_EQ(files_of(world.fetched(), "fenbi"), c.ticks);
    EXPECT_EQ(files_of(world.fetched(), "m5"), c.months);
    EXPECT_TRUE(world.messages().empty());
  }
}

TEST_F(stock_loader, sixty_daily_days_reach_back_sixty_days_with_data) {
  world.set_history({0, 60, 0, 0, 0, 0, 60});
  ASSERT_NE(load("000001"), nullptr);
  // The 60th weekday with data before the replay day (the suspended Monday
  // does not count) decides the oldest five-minute month prepared.
  const calendar_state& c = the_module().calendar;
  int counted = 0;
  day_date oldest{};
  for (int i = index_of_date(replay_day.to_stamp()) - 1; i >= 0 && counted < 60; --i) {
    const day_date d = c.days[std::size_t(i)];
    if (d == suspended_day) continue;
    ++counted;
    oldest = d;
  }
  ASSERT_EQ(counted, 60);
  char oldest_month[32];
  std::snprintf(oldest_month, sizeof oldest_month, "%04u%02u-000001.db5", oldest.year, oldest.month);
  const std::set<std::string> months = files_of(world.fetched(), "m5");
  EXPECT_EQ(*months.begin(), oldest_month);
  EXPECT_EQ(months.size(), 4u);  // 2008-12 .. 2009-03
  const std::set<std::string> years = files_of(world.fetched(), "day");
  EXPECT_EQ(years, (std::set<std::string>{"2008-000001.day", "2009-000001.day"}));
}

TEST_F(stock_loader, the_replay_day_is_loaded_and_quoted) {
  world.set_replay(replay_day, 10, 0, 0);
  stock_data* s = load("000001");
  ASSERT_NE(s, nullptr);
  platform::recursive_guard stocks(the_module().stocks_lock);
  const std::vector<tick_record> ticks = ticks_of("000001", replay_day);
  EXPECT_EQ(s->header.present, 1);
  EXPECT_EQ(+s->header.code, 1);
  EXPECT_EQ(+s->header.state, STOCK_READY);
  EXPECT_EQ(s->header.day, replay_day.to_stamp());
  EXPECT_STREQ(s->market, "sz");
  EXPECT_EQ(s->tick_count(), int(ticks.size()));
  EXPECT_EQ(s->five_minute_bars.size(), 48u);
  EXPECT_EQ(s->minute_bars.size(), 240u);
  EXPECT_EQ(+s->header.float_shares, 60000);
  // The first quote is at 10:00:00.
  int upto = 0;
  std::int64_t volume = 0;
  for (const tick_record& t : ticks)
    if (int(t.time) <= 1800) volume += t.volume, ++upto;
  EXPECT_EQ(+s->header.ticks_so_far, upto);
  EXPECT_EQ(+s->header.volume, volume);
  EXPECT_EQ(stock_ops::get_stock_handle("000001")->data.load(), s);
  EXPECT_EQ(+s->header.first_tick_address, std::uint32_t(reinterpret_cast<std::uintptr_t>(s->ticks.data())));
  const std::vector<std::string> lines = world.debug_lines();
  for (const char* prefix : {"Load 000001", "setp 1: ", "setp 2: ", "setp 3: "})
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }),
              lines.end())
        << prefix;
}

TEST_F(stock_loader, the_average_volume_per_minute_covers_up_to_five_earlier_days) {
  struct average_case {
    const char* code;
    std::vector<int> ktype;
    int days;  // earlier days counted
  };
  const average_case cases[] = {{"000001", {0, 5, 0, 0, 0, 10, 0}, 5},
                                {"000001", {0, 9, 0, 0, 0, 3, 0}, 3},
                                {"000001", {0, 0, 0, 0, 0, 10, 0}, 0},
                                {"399001", {0, 5, 0, 0, 0, 10, 0}, -1}};  // an index: 0
  for (const average_case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.days));
    stock_ops::free_all_fenshi_stock();
    world.set_history(c.ktype);
    stock_data* s = load(c.code);
    ASSERT_NE(s, nullptr);
    std::uint32_t sum = 0;
    for (int i = 0; i < c.days; ++i) {
      const std::vector<tick_record> ticks = ticks_of(c.code, earlier_days[std::size_t(i)]);
      for (const tick_record& t : ticks) sum += std::uint32_t(t.volume);
    }
    const std::int32_t expected = c.days > 0 ? std::int32_t(sum / std::uint32_t(c.days * 240)) : 0;
    platform::recursive_guard stocks(the_module().stocks_lock);
    EXPECT_EQ(+s->average_volume_per_minute, expected);
    if (c.days < 0) {
      EXPECT_STREQ(s->market, "zs");
    }
  }
}

TEST_F(stock_loader, the_previous_day_summary_and_its_change) {
  // 000001 at 10:00: the list ends with the replay day's bar: the summary is
  // 2009-03-03, its change against 2009-02-27 (the suspended day is skipped).
  world.set_replay(replay_day, 10, 0, 0);
  stock_data* s = load("000001");
  ASSERT_NE(s, nullptr);
  const daily_record before = stock_fixture::daily_bar_of(day_date::make(2009, 2, 27), ticks_of("000001", day_date::make(2009, 2, 27)));
  const daily_record previous = stock_fixture::daily_bar_of(day_date::make(2009, 3, 3), ticks_of("000001", day_date::make(2009, 3, 3)));
  platform::recursive_guard stocks(the_module().stocks_lock);
  EXPECT_EQ(s->previous.close, previous.bar.close);
  EXPECT_EQ(s->header.previous_close, previous.bar.close);
  EXPECT_EQ(s->previous.open, previous.bar.open);
  EXPECT_EQ(s->previous.high, previous.bar.high);
  EXPECT_EQ(s->previous.low, previous.bar.low);
  EXPECT_EQ(+s->previous.volume, std::uint32_t(+previous.bar.volume));
  EXPECT_EQ(+s->previous.amount, +previous.bar.amount * 100);
  EXPECT_EQ(+s->previous.change, previous.bar.close.in_cents() - before.bar.close.in_cents());
  EXPECT_FLOAT_EQ(+s->previous.change_ratio, float(+s->previous.change) / float(before.bar.close.in_cents()));
  EXPECT_EQ(s->previous.bar.stamp, day_date::make(2009, 3, 3).to_stamp());
}

TEST_F(stock_loader, the_previous_day_summary_of_new_and_suspended_stocks) {
  struct summary_case {
    const char* name;
    day_date listed;        // first day with data
    day_date replay;
    bool previous;          // there is a previous day
    bool change;            // with a change against the day before
    int state;
  };
  const summary_case cases[] = {
      {"listed the day before", day_date::make(2009, 3, 3), replay_day, true, false, STOCK_READY},
      {"listed on the replay day", replay_day, replay_day, false, false, STOCK_READY},
      {"suspended on the replay day", day_date::make(2008, 11, 3), suspended_day, true, true, STOCK_DATA_MISSING},
  };
  for (const summary_case& c : cases) {
    SCOPED_TRACE(c.name);
    stock_ops::free_all_fenshi_stock();
    {
      database_module_state& m = the_module();
      std::lock_guard<std::mutex> guard(m.date_limits_lock);
      m.date_limits.clear();
    }
    world.set_listing(1, c.listed);
    world.set_replay(c.replay, 10, 0, 0);
    stock_data* s = load("000001");
    ASSERT_NE(s, nullptr);
    platform::recursive_guard stocks(the_module().stocks_lock);
    EXPECT_EQ(+s->header.state, +c.state);
    EXPECT_EQ(!s->previous.close.is_zero(), c.previous);
    EXPECT_EQ(+s->previous.change != 0, +c.change);
  }
}

TEST_F(stock_loader, a_stock_loaded_already_touches_no_file_and_only_moves_its_quote) {
  world.set_history({3, 5, 0, 0, 0, 10, 0});
  stock_data* s = load("000001");
  ASSERT_NE(s, nullptr);
  world.clear_fetched();
  std::filesystem::remove_all(world.dir() + "data/db");  // nothing left to read
  world.set_replay(replay_day, 13, 0, 0);
  EXPECT_EQ(load("000001"), s);
  EXPECT_TRUE(world.fetched().empty());
  EXPECT_TRUE(world.messages().empty());
  platform::recursive_guard stocks(the_module().stocks_lock);
  EXPECT_EQ(+s->header.time, int(+s->ticks[std::size_t(locate_tick(*s, 7200))].time));
  EXPECT_EQ(the_module().stocks.loaded().size(), 1u);
}

TEST_F(stock_loader, a_stock_not_listed_on_the_replay_day_fetches_nothing_in_the_walk) {
  world.set_listing(1, day_date::make(2009, 3, 10));
  world.set_history({3, 5, 0, 0, 0, 10, 10});
  stock_data* s = load("000001");
  ASSERT_NE(s, nullptr);
  for (const char* kind : {"fenbi", "m5", "day"}) EXPECT_TRUE(files_of(world.fetched(), kind).empty()) << kind;
  EXPECT_EQ(stock_ops::get_handle_state(stock_ops::get_stock_handle("000001")), 2);
  platform::recursive_guard stocks(the_module().stocks_lock);
  EXPECT_EQ(+s->header.state, STOCK_NOT_LISTED);
  EXPECT_TRUE(s->ticks.empty());
}

TEST_F(stock_loader, a_file_that_cannot_be_had_fails_the_load_with_its_address) {
  std::filesystem::remove(world.files.path(1, "000001", day_date::make(2009, 2, 1)));  // February's five-minute file
  world.set_history({0, 10, 0, 0, 0, 10, 0});
  EXPECT_EQ(load("000001"), nullptr);
  EXPECT_EQ(world.messages(), std::vector<std::string>{"database|下载 data/db/2009/sz/000001/m5/200902-000001.db5 失败!"});
  EXPECT_EQ(stock_ops::get_handle_state(stock_ops::get_stock_handle("000001")), 3);
  platform::recursive_guard stocks(the_module().stocks_lock);
  EXPECT_TRUE(the_module().stocks.loaded().empty());
}

// The records of a packed market file, as written.
template <typename record>
std::vector<record> records_in(const std::string& path) {
  std::vector<std::uint8_t> content;
  EXPECT_TRUE(read_packed_file(path, &content)) << path;
  std::vector<record> out(content.size() / sizeof(record));
  if (!out.empty()) std::memcpy(out.data(), content.data(), out.size() * sizeof(record));
  return out;
}

TEST_F(stock_loader, a_five_minute_file_with_values_no_market_holds_counts_as_damaged_and_the_ticks_stand_in) {
  world.set_replay(replay_day, 10, 0, 0);
  const stock_data* good = load("000001");
  ASSERT_NE(good, nullptr);
  const std::int64_t volume = good->header.volume, amount = good->header.amount;
  ASSERT_GT(amount, 0);
  const std::string month_file = world.files.path(1, "000001", replay_day);
  const std::vector<five_minute_record> sound = records_in<five_minute_record>(month_file);
  ASSERT_FALSE(sound.empty());

  struct row {
    const char* name;
    std::int64_t volume, amount;  // of the replay day's first bar
  } rows[] = {
      {"an amount whose scaling overflows", 1000, std::int64_t{1} << 61},
      {"an amount just past the bound", 1000, market_ranges::max_day_amount_cents + 1},
      {"a volume no day reaches", std::int64_t{3298534963028} * 1000, 100},
      {"a negative volume", -1, 100},
      {"a negative amount", 1000, -100},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<five_minute_record> damaged = sound;
    for (five_minute_record& record : damaged)
      if (record.date == replay_day) {
        record.bars[0].volume = r.volume;
        record.bars[0].amount = r.amount;
      }
    ASSERT_TRUE(world.files.five_minute("000001", 2009, 3, damaged));
    stock_ops::free_all_fenshi_stock();
    const stock_data* s = load("000001");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->five_minute_bars.empty()) << "the damaged file is not used";
    EXPECT_EQ(+s->header.volume, volume) << "the day's ticks stand in";
    EXPECT_EQ(+s->header.amount, amount);
  }
  ASSERT_TRUE(world.files.five_minute("000001", 2009, 3, sound));
}

TEST_F(stock_loader, a_tick_file_with_trades_no_market_holds_counts_as_damaged) {
  world.set_replay(replay_day, 15, 0, 0);
  std::vector<tick_record> ticks = ticks_of("000001", replay_day);
  ASSERT_GT(ticks.size(), 8u);
  // Eight trades of 2^31 - 1 shares at 65535.99: their amounts alone pass
  // what 64 bits hold once scaled into 1/10000 yuan.
  for (std::size_t i = 0; i < 8; ++i) {
    ticks[i].price = price3::make(65535, 99);
    ticks[i].volume = INT32_MAX;
  }
  ASSERT_TRUE(world.files.ticks("000001", replay_day, ticks));
  const stock_data* s = load("000001");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->ticks.empty()) << "nothing of the damaged file is kept";
  const std::int64_t amount = s->header.amount;
  EXPECT_GE(amount, 0);
  EXPECT_LE(amount, market_ranges::max_day_amount_cents * 100);
  ASSERT_TRUE(world.files.ticks("000001", replay_day, ticks_of("000001", replay_day)));
}

TEST_F(stock_loader, a_code_text_that_is_no_code_loads_nothing) {
  for (const char* code : {"", "abc", "../x", "00000a"}) {
    EXPECT_EQ(load(code), nullptr) << code;
  }
  EXPECT_TRUE(world.fetched().empty());
}

TEST_F(stock_loader, two_threads_loading_one_code_end_with_one_stock) {
  world.set_history({1, 1, 0, 0, 0, 3, 0});
  for (int round = 0; round < 3; ++round) {
    stock_ops::free_all_fenshi_stock();
    stock_data* got[2] = {};
    std::thread a([&] { got[0] = load_stock_data("000001", world.access()); });
    std::thread b([&] { got[1] = load_stock_data("000001", world.access()); });
    a.join();
    b.join();
    EXPECT_EQ(got[0], got[1]);
    platform::recursive_guard stocks(the_module().stocks_lock);
    ASSERT_EQ(the_module().stocks.loaded().size(), 1u);
    EXPECT_EQ(the_module().stocks.loaded().front().get(), got[0]);
    EXPECT_EQ(stock_ops::get_stock_handle("000001")->data.load(), got[0]);
  }
}

TEST_F(stock_loader, a_load_under_way_across_a_day_change_lists_nothing_of_the_old_day) {
  world.set_history({0, 1, 0, 0, 0, 3, 0});
  const day_date old_day = earlier_days.front();  // 2009-03-03, the day before the replay day
  world.set_replay(old_day, 10, 0, 0);
  stock_ops::free_all_fenshi_stock();
  // The load stops at its second five-minute fetch until the day has changed.
  std::mutex lock;
  std::condition_variable changed;
  int m5_fetches = 0;
  bool held = false, released = false;
  market_data_access gated = world.access();
  gated.fetch = [&, inner = gated.fetch](const std::string& local, const std::string& url) {
    if (url.find("/m5/") != std::string::npos) {
      std::unique_lock<std::mutex> guard(lock);
      if (++m5_fetches == 2) {
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
      }
    }
    return inner(local, url);
  };
  stock_data* answered = reinterpret_cast<stock_data*>(1);
  std::thread loading([&] { answered = load_stock_data("000001", gated); });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return held; }));
  }
  // The day moves on as the replay clock moves it: the calendar first, then
  // the loaded stocks are freed.
  world.set_replay(replay_day, 9, 30, 0);
  stock_ops::free_all_fenshi_stock();
  {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
  }
  changed.notify_all();
  loading.join();

  EXPECT_EQ(answered, nullptr);
  {
    platform::recursive_guard stocks(the_module().stocks_lock);
    EXPECT_TRUE(the_module().stocks.loaded().empty());
    EXPECT_EQ(stock_ops::get_stock_handle("000001")->data.load(), nullptr);
  }
  // The next load is the new day's.
  stock_data* s = load_stock_data("000001", world.access());
  ASSERT_NE(s, nullptr);
  platform::recursive_guard stocks(the_module().stocks_lock);
  EXPECT_EQ(s->header.day, replay_day.to_stamp());
  EXPECT_EQ(s->tick_count(), int(ticks_of("000001", replay_day).size()));
}

TEST(chart_history_settings, values_are_taken_from_their_leading_digits) {
  struct value_case {
    const char* text;
    int value;
  };
  const value_case cases[] = {{"", 0}, {"12", 12}, {"7days", 7}, {"x7", 0}, {"-3", -3}, {"+4", 4}, {"99999999999", 2147483647},
                               // Spaces and tabs only may stand first; a line break or another blank reads 0.
                               {" \t 12", 12}, {"\t-12", -12}, {"\n12", 0}, {"\r12", 0}, {"\v12", 0},
                               {"-99999999999", -2147483647 - 1}};
  for (const value_case& c : cases) EXPECT_EQ(chart_setting_value(c.text), c.value) << c.text;
  the_module().chart_history.ktype[0] = -5;
  the_module().chart_history.ktype[1] = -2;
  the_module().chart_history.ktype[5] = 0;
  the_module().chart_history.ktype[6] = 60;
  const history_counts counts = current_history_counts();
  EXPECT_EQ(counts.tick_days, -5);
  EXPECT_EQ(counts.five_minute_days, 0);
  EXPECT_EQ(counts.daily_days, 60);
  for (auto& k : the_module().chart_history.ktype) k = 0;
}

TEST(chart_history_settings, read_from_general_cfg_once) {
  test_support::scratch_dir dir;
  setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
  read_chart_history_settings();  // no general.cfg: all zero
  for (auto& k : the_module().chart_history.ktype) EXPECT_EQ(k.load(), 0);
  dir.write("general.cfg", "[login]\nserver=0\n[kgraph]\nKType0=3\nktype5 = 0\nKTYPE6=60\nKType2=5x\n");
  read_chart_history_settings();
  const int expected[] = {3, 0, 5, 0, 0, 0, 60};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(the_module().chart_history.ktype[std::size_t(i)].load(), expected[i]) << i;
  for (auto& k : the_module().chart_history.ktype) k = 0;
  unsetenv("TARSEL_PROGRAM_DIR");
}

}  // namespace
