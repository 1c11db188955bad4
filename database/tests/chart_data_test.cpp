// The chart data operation (database slot 2) over market files made from
// tables: the days it picks, the periods, the x100 amount, the volume spike
// filter, turnover, price adjustment, the ex-rights flag, weekly bars, the
// kept one-minute bars of earlier days and the handles without data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "database/calendar/calendar_state.h"
#include "database/chart_bar.h"
#include "database/stocks/chart_data.h"
#include "database/chart_info.h"
#include "database/market_data/market_ranges.h"
#include "database/module_state.h"
#include "database/stocks/past_day_bars.h"
#include "database/stocks/past_minute_cache.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_loader.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_scenario.h"
#include "database/trading_seconds.h"
#include "support/packed_file.h"

namespace {

using namespace stock_scenario;

// Both fields are zero-padded to two digits, so 9:35 becomes "09:35" and can be compared as text
// with the literals in the tests.
std::string hhmm(date_stamp s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u", s.hour(), s.minute());
  return text;
}

// A fresh world is built for each test, since gtest constructs a new fixture object per test.
// SetUp writes its files first, so a test body that wants other data overwrites or removes files
// before it loads the stock.
class chart_data : public ::testing::Test {
 protected:
  void SetUp() override { write(world); }

  // Gets the handle and then loads it, the two steps that must come before a chart. The check is
  // an EXPECT because an ASSERT may only stand in a function that returns void.
  stock_handle* loaded(const char* code) {
    stock_handle* handle = stock_ops::get_stock_handle(code);
    stock_ops::load_stock(handle);
    EXPECT_NE(handle->data.load(), nullptr);
    return handle;
  }
  // get_chart_bars through the slot, copied out and released.
  std::vector<chart_bar> chart(stock_handle* handle, int period, date_stamp moment, int days, chart_info* info = nullptr) {
    chart_info local{};
    // A caller that does not care about the info still gets one filled here, because the count in
    // it is the length of the returned array.
    if (!info) info = &local;
    chart_bar* bars = stock_ops::get_chart_bars(handle, period, moment, days, info);
    // A null result gives an empty vector whatever the count says, so the pointer is not walked
    // when there are no bars.
    std::vector<chart_bar> out(bars, bars + (bars ? info->count : 0));
    // The array belongs to the caller and is released with free, not delete. Freeing null does
    // nothing, so the empty case needs no branch.
    std::free(bars);
    return out;
  }
  static date_stamp at(day_date d, unsigned hour, unsigned minute) {
    return date_stamp::make(d.year, d.month, d.day, hour, minute, 0);
  }

  stock_world world;
};

// At 10:07 the five-minute period from 10:05 to 10:10 is still running. It counts as a bar and is
// stamped with its end, as the finished ones are: seven finished bars plus the open one make
// eight.
TEST_F(chart_data, days_0_gives_the_moments_day_only) {
  world.set_replay(replay_day, 10, 7, 0);
  stock_handle* handle = loaded("000001");
  chart_info info{};
  const std::vector<chart_bar> bars = chart(handle, PERIOD_5_MINUTES, at(replay_day, 10, 7), 0, &info);
  ASSERT_EQ(bars.size(), 8u);  // 9:35 .. 10:05 and the open 10:10 bar
  // The unary plus turns the field into a temporary value. The macro takes its arguments by
  // reference, and this way the reference binds to the copy and not to the field itself.
  EXPECT_EQ(+info.count, 8);
  EXPECT_EQ(hhmm(bars.front().stamp), "09:35");
  EXPECT_EQ(hhmm(bars.back().stamp), "10:10");
  for (const chart_bar& b : bars) EXPECT_TRUE(same_date(b.stamp, replay_day.to_stamp()));
  // The chart next changes when the open period ends, so at 10:07 this is the same 10:10 that the
  // last bar carries.
  EXPECT_EQ(hhmm(info.next_change), "10:10");
  // The amount is 100 times the builders' cents.
  const std::vector<tick_record> ticks = ticks_of("000001", replay_day);
  std::int64_t cents = 0;
  // A tick's time is in seconds from the opening, so the first bar takes 0 to 299 and a tick at
  // exactly 300 belongs to the next. A tick of 5 shares at 1000 cents adds 5000 here and 500000 to
  // the bar's amount.
  for (const tick_record& t : ticks)
    if (t.time < 300) cents += t.price.in_cents() * t.volume;
  EXPECT_EQ(+bars.front().amount, cents * 100);
  // Turnover against 60,000 float shares (in force from 2009-03-03).
  EXPECT_DOUBLE_EQ(+bars.front().turnover, double(+bars.front().volume) / 60000);
}

// The day count is of days with trading, apart from the moment's own day. Three days back from
// 2009-03-04 give 03-03, 02-27 and 02-26: Monday 03-02 is passed over without using up one of the
// three.
TEST_F(chart_data, earlier_days_skip_the_suspended_day) {
  stock_handle* handle = loaded("000001");
  const std::vector<chart_bar> bars = chart(handle, PERIOD_DAY, at(replay_day, 14, 0), 3);
  std::vector<date_stamp> days;
  for (const chart_bar& b : bars) days.push_back(b.stamp);
  // Earlier days' bars carry the date alone; the replay day's bar so far
  // ends at the close.
  EXPECT_EQ(days, (std::vector<date_stamp>{date_stamp::make(2009, 2, 26), date_stamp::make(2009, 2, 27),
                                           date_stamp::make(2009, 3, 3), date_stamp::make(2009, 3, 4, 15, 0, 0)}));
}

// Ten days are asked for but only two lie between the listing and the replay day. The chart is
// then simply shorter: two earlier bars and the replay day's own.
TEST_F(chart_data, a_stock_listed_two_days_before_starts_on_its_first_day) {
  world.set_listing(1, day_date::make(2009, 2, 27));
  stock_handle* handle = loaded("000001");
  const std::vector<chart_bar> bars = chart(handle, PERIOD_DAY, at(replay_day, 14, 0), 10);
  // The size is asserted before the bars are indexed, so that a short result ends the test and is
  // not read past its end.
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].stamp, date_stamp::make(2009, 2, 27));
  EXPECT_EQ(bars[1].stamp, date_stamp::make(2009, 3, 3));
}

TEST_F(chart_data, fifteen_minute_bars_of_an_earlier_day) {
  stock_handle* handle = loaded("000001");
  const std::vector<chart_bar> bars = chart(handle, PERIOD_15_MINUTES, at(replay_day, 9, 30), 1);
  ASSERT_EQ(bars.size(), 16u);  // 2009-03-03 only: nothing of the replay day yet at 9:30:00
  // Four trading hours of 60 minutes give 16 bars, each stamped with its end. The lunch break
  // makes no bar: 11:30 is followed by 13:15.
  const char* stamps[] = {"09:45", "10:00", "10:15", "10:30", "10:45", "11:00", "11:15", "11:30",
                          "13:15", "13:30", "13:45", "14:00", "14:15", "14:30", "14:45", "15:00"};
  std::int64_t volume = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(hhmm(bars[i].stamp), stamps[i]);
    EXPECT_TRUE(same_date(bars[i].stamp, date_stamp::make(2009, 3, 3)));
    volume += bars[i].volume;
  }
  // The bars' volumes must add up to the day's ticks, which would fail if ticks at a period edge
  // or around the lunch break were lost or counted twice.
  std::int64_t ticks_volume = 0;
  for (const tick_record& t : ticks_of("000001", day_date::make(2009, 3, 3))) ticks_volume += t.volume;
  EXPECT_EQ(volume, ticks_volume);
  // 60-minute bars: four, the morning's last ending at 11:30.
  const std::vector<chart_bar> hours = chart(handle, PERIOD_60_MINUTES, at(replay_day, 9, 30), 1);
  ASSERT_EQ(hours.size(), 4u);
  EXPECT_EQ(hhmm(hours[1].stamp), "11:30");
  EXPECT_EQ(hhmm(hours[2].stamp), "14:00");
}

TEST_F(chart_data, one_minute_bars_of_earlier_days_are_kept_and_stay_the_same) {
  world.set_history({3, 0, 0, 0, 0, 5, 0});
  world.set_replay(replay_day, 11, 0, 0);
  stock_handle* handle = loaded("000001");
  const std::vector<chart_bar> first = chart(handle, PERIOD_1_MINUTE, at(replay_day, 11, 0), 3);
  // Three full days of 240 minutes and the 90 minutes from 9:30 to 11:00 make 810 bars.
  ASSERT_EQ(first.size(), 3u * 240 + 90);
  // Only the three earlier days are kept. The replay day is still growing, so its bars are not
  // among them.
  EXPECT_EQ(the_module().past_minutes.kept_days(), 3u);
  // The tick files are gone: the kept bars answer, the same as before.
  for (day_date d : earlier_days) std::filesystem::remove(world.files.path(0, "000001", d));
  const std::vector<chart_bar> again = chart(handle, PERIOD_1_MINUTE, at(replay_day, 11, 0), 3);
  ASSERT_EQ(again.size(), first.size());
  // The comparison is over raw bytes, so every field of each bar must match, not just stamps and
  // prices. It reads the first vector's length from both, which is why the sizes are asserted
  // equal before it.
  EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(chart_bar)), 0);
  // A tick file that was looked for and not found would be a reason for a message, so the empty
  // list supports that the kept bars were used.
  EXPECT_TRUE(world.messages().empty());
  // Freeing the stocks forgets them too.
  stock_ops::free_all_fenshi_stock();
  EXPECT_EQ(the_module().past_minutes.kept_days(), 0u);
}

// The bound counts bars, not days: with 400, one day of 240 fits and a second pushes the first
// out.
TEST(past_minute_cache, a_bounded_cache_drops_the_least_recent_days) {
  past_minute_cache cache(400);
  std::vector<chart_bar> day(240);
  cache.keep("sz", 1, 1, day);
  cache.keep("sz", 1, 2, day);
  std::vector<chart_bar> out;
  EXPECT_FALSE(cache.find("sz", 1, 1, &out));  // 240 + 240 > 400: the first went
  EXPECT_TRUE(cache.find("sz", 1, 2, &out));
  EXPECT_EQ(out.size(), 240u);
  cache.keep("sz", 1, 3, std::vector<chart_bar>(600));  // larger than the bound: not kept
  EXPECT_FALSE(cache.find("sz", 1, 3, &out));
  // The refused 600 bars did not push anything out either. The day kept before them is still there
  // with its 240.
  EXPECT_EQ(cache.kept_bars(), 240u);
}

// Daily bars of a stock with volumes from a table, for the spike filter.
class spike_filter : public chart_data {
 protected:
  // Writes the code's 2009 daily file with the four given volumes at one fixed price, then loads
  // the stock and returns the volumes the chart shows. The moment is 9:30, before the replay day
  // has a bar, so the four days before it are the whole chart.
  std::vector<std::int64_t> volumes_after(const char* code, const std::vector<std::int64_t>& volumes) {
    const std::vector<day_date> days = {day_date::make(2009, 2, 25), day_date::make(2009, 2, 26),
                                        day_date::make(2009, 2, 27), day_date::make(2009, 3, 3)};
    std::vector<daily_record> records;
    for (std::size_t i = 0; i < days.size(); ++i)
      records.push_back(stock_fixture::daily(days[i], 1000, 1000, 1000, 1000, volumes[i], volumes[i] * 7));
    // The replay day's record is built from the ticks of 000001 whichever code is being written.
    // It does not reach the result, as only the four earlier days are charted.
    records.push_back(stock_fixture::daily_bar_of(replay_day, ticks_of("000001", replay_day)));
    world.files.daily(code, 2009, records);
    stock_handle* handle = loaded(code);
    std::vector<std::int64_t> out;
    const std::vector<chart_bar> bars = chart(handle, PERIOD_DAY, at(replay_day, 9, 30), 4);
    // The second bound keeps a fifth bar from being added to the result. Too few bars give a
    // shorter vector, which then differs from the expected one.
    for (std::size_t i = 0; i < bars.size() && i < 4; ++i) {
      out.push_back(+bars[i].volume);
      // Amounts are written as 7 cents per share and the chart shows them times 100. A day of 900
      // that is cut to 100 must therefore show 70000 and not 630000: volume and amount are
      // replaced together.
      EXPECT_EQ(+bars[i].amount, +bars[i].volume * 7 * 100);  // the amount moves with the volume
    }
    return out;
  }
};

TEST_F(spike_filter, a_daily_volume_far_above_the_day_before_takes_its_figures) {
  world.markets.markets[5] = 1;
  world.markets.markets[399005] = 3;
  struct spike_case {
    const char* name;
    const char* code;
    std::vector<std::int64_t> volumes, shown;
  };
  // A stock's day is replaced from 8 times the day before, an index's from 5 times. The comparison
  // uses the volumes as stored: 8000 is measured against 900, not against the 100 shown for that
  // day, and so becomes 900. After a volume of 0 there is no ratio, and the day stays as it is.
  const spike_case cases[] = {
      {"9 times", "000005", {100, 900, 100, 100}, {100, 100, 100, 100}},
      {"7 times stays", "000005", {100, 700, 100, 100}, {100, 700, 100, 100}},
      {"8 times", "000005", {100, 100, 800, 100}, {100, 100, 100, 100}},
      {"the day before unchanged when compared", "000005", {100, 900, 8000, 10}, {100, 100, 900, 10}},
      {"after a day without volume", "000005", {0, 900, 100, 100}, {0, 900, 100, 100}},
      {"an index at 5 times", "399005", {100, 500, 100, 100}, {100, 100, 100, 100}},
      {"an index at 4 times", "399005", {100, 400, 100, 100}, {100, 400, 100, 100}},
  };
  for (const spike_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share two codes and each writes its file anew, so the stocks are freed first and
    // the next load takes the new file instead of the data of the case before.
    stock_ops::free_all_fenshi_stock();
    EXPECT_EQ(volumes_after(+c.code, c.volumes), c.shown);
  }
}

TEST_F(chart_data, weekly_bars_are_adjusted_like_the_daily_bars_when_the_adjustment_is_on) {
  // Dividing by 2 applies to the days before the action's date. A close of 1000 cents on 02-27 is
  // shown as 500, while 03-03 itself keeps its price.
  world.files.actions("000001", {stock_fixture::action(day_date::make(2009, 3, 3), EX_DIVIDE, 2.0)});
  world.set_replay(replay_day, 14, 0, 0);
  stock_handle* handle = loaded("000001");
  chart_info info{};
  const std::vector<chart_bar> weeks = chart(handle, PERIOD_WEEK, at(replay_day, 14, 0), 4, &info);
  ASSERT_EQ(weeks.size(), 2u);  // the week of 02-23 and the current week up to the moment
  EXPECT_EQ(+info.count, 2);
  EXPECT_EQ(weeks[0].stamp, date_stamp::make(2009, 2, 27));
  // The plain, unadjusted close, computed from the same ticks that the world's files are made of.
  // The expected values below are derived from it.
  const daily_record friday = stock_fixture::daily_bar_of(day_date::make(2009, 2, 27), ticks_of("000001", day_date::make(2009, 2, 27)));
  EXPECT_EQ(weeks[0].close.in_cents(), friday.bar.close.in_cents() / 2);  // halved, as the daily bar
  EXPECT_TRUE(same_date(weeks[1].stamp, replay_day.to_stamp()));
  EXPECT_EQ(hhmm(info.next_change), "15:00");
  // The daily bars: those before 2009-03-03 halved; the week ends on the
  // Friday's adjusted close and spans the adjusted highs and lows.
  const std::vector<chart_bar> days = chart(handle, PERIOD_DAY, at(replay_day, 14, 0), 4);
  ASSERT_EQ(days.size(), 5u);
  EXPECT_EQ(days[2].close.in_cents(), friday.bar.close.in_cents() / 2);
  EXPECT_EQ(weeks[0].close, days[2].close);
  EXPECT_EQ(days[3].close, stock_fixture::daily_bar_of(day_date::make(2009, 3, 3), ticks_of("000001", day_date::make(2009, 3, 3))).bar.close);
  // The info still comes from the weekly request, as the daily one passed none. The flag stays 0
  // because the action falls on 03-03 and not on the day of the moment.
  EXPECT_EQ(info.ex_rights, 0);
  // With the adjustment off, weeks and days are both plain.
  the_module().calendar.price_adjustment = 0;
  // The same handle is used without loading it again, so the switch must act when a chart is made
  // and must not be baked into the loaded data.
  const std::vector<chart_bar> plain_weeks = chart(handle, PERIOD_WEEK, at(replay_day, 14, 0), 4, &info);
  the_module().calendar.price_adjustment = 1;
  ASSERT_EQ(plain_weeks.size(), 2u);
  EXPECT_EQ(plain_weeks[0].close, friday.bar.close);
}

// Here the action falls on the moment's day itself, which sets the flag. The flag reports the
// event and not the adjustment, so it stays 1 with the switch off.
TEST_F(chart_data, the_ex_rights_flag_and_adjustment_switch) {
  world.files.actions("000001", {stock_fixture::action(replay_day, EX_SUBTRACT, 0.1)});
  stock_handle* handle = loaded("000001");
  chart_info info{};
  const std::vector<chart_bar> adjusted = chart(handle, PERIOD_DAY, at(replay_day, 9, 30), 1, &info);
  EXPECT_EQ(info.ex_rights, 1);
  the_module().calendar.price_adjustment = 0;
  const std::vector<chart_bar> plain = chart(handle, PERIOD_DAY, at(replay_day, 9, 30), 1, &info);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(adjusted.size(), 1u);
  // Subtracting 0.1 from the price is 10 cents. The single bar is that of 03-03, the day before
  // the action, so it is adjusted.
  EXPECT_EQ(adjusted[0].close.in_cents(), plain[0].close.in_cents() - 10);
  EXPECT_EQ(info.ex_rights, 1);
}

TEST_F(chart_data, a_missing_daily_file_is_shown_once_for_a_long_chart) {
  // The 2008 daily file is gone: a chart reaching back into 2008 walks
  // dozens of its days, yet shows its failure once.
  std::filesystem::remove(world.files.path(2, "000001", day_date::make(2008, 1, 1)));
  stock_handle* handle = loaded("000001");
  // Taken after the load, so that only messages from the chart request itself are counted.
  const std::vector<std::string> before = world.messages();
  chart(handle, PERIOD_DAY, at(replay_day, 10, 0), 120);
  const std::vector<std::string> after = world.messages();
  // Messages are appended in order, so those past the old length are the new ones.
  const std::vector<std::string> shown(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
  EXPECT_EQ(shown, std::vector<std::string>{"database|加载数据信息 data/db/2008/sz/000001/day/2008-000001.day 失败!"});
}

TEST_F(chart_data, a_daily_file_with_values_no_market_holds_gives_no_bars) {
  std::vector<std::uint8_t> content;
  ASSERT_TRUE(read_packed_file(world.files.path(2, "000001", replay_day), &content));
  std::vector<daily_record> records(content.size() / sizeof(daily_record));
  // The unpacked content is plain bytes, and copying it into records avoids reading them through a
  // pointer of another type.
  std::memcpy(records.data(), content.data(), records.size() * sizeof(daily_record));
  ASSERT_GT(records.size(), 10u);
  // The chart is first made from the undamaged file, to show that this request normally gives more
  // than five bars.
  const std::size_t sound_bars = chart(loaded("000001"), PERIOD_DAY, at(replay_day, 10, 0), 10).size();
  ASSERT_GT(sound_bars, 5u);
  // One record of the year (2009-03-03, the day before the replay day) with
  // an amount whose scaling by 100 overflows.
  bool damaged = false;
  for (daily_record& r : records)
    if (r.date == day_date::make(2009, 3, 3)) {
      // The value itself is positive and fits in 64 bits, so a test for negative amounts alone
      // would not catch it. Only the multiplication goes out of range.
      r.bar.amount = std::int64_t{0x7000000000000001};
      damaged = true;
    }
  ASSERT_TRUE(damaged);
  ASSERT_TRUE(world.files.daily("000001", 2009, records));
  // The stock was loaded for the first chart. Freeing it makes the next load start from the
  // damaged file.
  stock_ops::free_all_fenshi_stock();
  const std::vector<chart_bar> bars = chart(loaded("000001"), PERIOD_DAY, at(replay_day, 10, 0), 10);
  // The damaged year gives no daily bars: the chart goes on with the sound
  // 2008 file (and the replay day from its ticks).
  EXPECT_GE(bars.size(), 5u);
  for (const chart_bar& b : bars) {
    // A bar of 2009-02-27 would fail here although its own record is unchanged: one bad record
    // rejects the whole year's file, not just its day.
    EXPECT_TRUE(b.stamp.year() == 2008 || same_date(b.stamp, at(replay_day, 0, 0)))
        << b.stamp.year() << "-" << b.stamp.month() << "-" << b.stamp.day();
    const std::int64_t amount = b.amount;
    EXPECT_GE(amount, 0);
    EXPECT_LE(amount, market_ranges::max_day_amount_cents * 100);
  }
}

TEST_F(chart_data, handles_without_stock_data_give_nothing) {
  chart_info info{};
  // A value no result here would have, so that the 0 checked afterwards must have been written by
  // the call.
  info.count = 99;
  // The handle exists but was never loaded, so it has no stock data behind it.
  stock_handle* never = stock_ops::get_stock_handle("000001");
  EXPECT_EQ(stock_ops::get_chart_bars(never, PERIOD_DAY, at(replay_day, 10, 0), 5, &info), nullptr);
  EXPECT_EQ(+info.count, 0);
  EXPECT_EQ(stock_ops::get_chart_bars(nullptr, PERIOD_DAY, at(replay_day, 10, 0), 5, &info), nullptr);
  stock_handle* handle = loaded("000001");
  {
    platform::recursive_guard stocks(the_module().stocks_lock);
    // The third case: the data is there but marked as not present. The mark is changed under the
    // stocks lock, which is released at the end of the block, before the chart is requested.
    handle->data.load()->header.present = 0;
  }
  EXPECT_EQ(stock_ops::get_chart_bars(handle, PERIOD_DAY, at(replay_day, 10, 0), 5, &info), nullptr);
  EXPECT_EQ(+info.count, 0);
}

TEST_F(chart_data, the_debug_line_reports_the_request) {
  stock_handle* handle = loaded("000001");
  chart(handle, PERIOD_DAY, at(replay_day, 10, 0), 2);
  const std::vector<std::string> lines = world.debug_lines();
  // A search that may only match at position 0 is a test for the prefix. The rest of the line is a
  // measured time that differs from run to run.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("type: 5 , s_code: 000001 , day_num: 0 debug_time: ", 0) == 0; }),
            lines.end());
}

}  // namespace
