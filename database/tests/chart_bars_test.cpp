// The chart bar builders on stocks made in memory from small tick tables:
// buckets with flat bars, the closing trade, next-change times, the current
// day's bars from one-minute bars, weekly merging, turnover and price
// adjustment.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "database/module_state.h"
#include "database/stocks/bars_from_ticks.h"
#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_buckets.h"
#include "database/stocks/price_adjustment.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/bar_turnover.h"
#include "database/stocks/stock_float_shares.h"
#include "database/tests/stock_market_fixture.h"
#include "database/trading_seconds.h"
#include "database/stocks/weekly_bars.h"

namespace {

using stock_fixture::tick;

// Checks the chart bar builders on stocks held in memory, with prices in cents and tick times in
// trading seconds: 0 is 9:30, 7200 is the midday break and 14400 is 15:00. stock_of stores the
// ticks and derives the whole day's one-minute bars from them, so a stock is ready for both
// builders. from_ticks and so_far then run bars_from_ticks and bars_so_far_today at a chosen
// moment, and several tests compare the two. Weekly merging, price adjustment and turnover are
// tested on daily bars made by hand. Price adjustment also depends on the shared calendar in the
// module state, which its fixture fills and clears.
const day_date replay_day = day_date::make(2009, 3, 4);

date_stamp at(unsigned hour, unsigned minute, unsigned second = 0) {
  return date_stamp::make(replay_day.year, replay_day.month, replay_day.day, hour, minute, second);
}

// Drops the seconds, which is enough for bar stamps, as they fall on whole minutes.
std::string hhmm(date_stamp s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u", s.hour(), s.minute());
  return text;
}

// The market matters: "zs" makes the stock an index, whose amounts are counted differently.
stock_data stock_of(std::vector<tick_record> ticks, const char* market = "sz") {
  stock_data s;
  s.header.present = 1;
  s.header.code = 1;
  s.header.state = STOCK_READY;
  std::snprintf(s.market, sizeof s.market, "%s", market);
  s.ticks = std::move(ticks);
  // The ticks must be in place first, as this call reads them from the same stock it fills. The
  // moment is 15:00, so the minute bars cover the full day. A test that asks for an earlier moment
  // therefore also shows that later minutes do not leak into its bars.
  bars_from_ticks(market_data_access{}, "000001", at(15, 0), &s, PERIOD_1_MINUTE, &s.minute_bars, nullptr);
  return s;
}

// A failed build is reported but does not stop the test, so callers check the number of bars
// before they index them. Without a next argument the change time is not asked for.
std::vector<chart_bar> from_ticks(const stock_data& s, date_stamp moment, int period, date_stamp* next = nullptr) {
  std::vector<chart_bar> bars;
  EXPECT_TRUE(bars_from_ticks(market_data_access{}, "000001", moment, &s, period, &bars, next));
  return bars;
}

std::vector<chart_bar> so_far(const stock_data& s, date_stamp moment, int period, date_stamp* next = nullptr) {
  std::vector<chart_bar> bars;
  EXPECT_TRUE(bars_so_far_today(s, moment, period, &bars, next));
  return bars;
}

TEST(bars_from_ticks, five_minute_bars_of_two_trades_fill_the_empty_buckets_with_flat_bars) {
  // With buckets of 300 seconds, second 60 falls in bucket 0, stamped 09:35, and second 720 in
  // bucket 2, stamped 09:45. Bucket 1 has no trade.
  const stock_data s = stock_of({tick(60, 1010, 100), tick(720, 1030, 200)});  // 9:31 and 9:42
  struct bucket_case {
    date_stamp moment;
    std::vector<std::string> stamps;
    std::vector<std::int64_t> closes, volumes;
  };
  // A moment on a boundary already opens the next bucket: 9:50 is second 1200, and 1200 / 300 = 4,
  // so five bars are due and the last is stamped 09:55. At 9:30 no trade has happened yet, so
  // there is no price to draw a flat bar from.
  const bucket_case cases[] = {
      {at(9, 44), {"09:35", "09:40", "09:45"}, {1010, 1010, 1030}, {100, 0, 200}},
      {at(9, 50), {"09:35", "09:40", "09:45", "09:50", "09:55"}, {1010, 1010, 1030, 1030, 1030}, {100, 0, 200, 0, 0}},
      {at(9, 30), {}, {}, {}},
  };
  for (const bucket_case& c : cases) {
    SCOPED_TRACE(hhmm(c.moment));
    const std::vector<chart_bar> bars = from_ticks(s, c.moment, PERIOD_5_MINUTES);
    ASSERT_EQ(bars.size(), c.stamps.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
      EXPECT_EQ(hhmm(bars[i].stamp), c.stamps[i]);
      EXPECT_TRUE(same_date(bars[i].stamp, c.moment));
      EXPECT_EQ(bars[i].close.in_cents(), c.closes[i]);
      EXPECT_EQ(+bars[i].volume, c.volumes[i]);
    }
  }
  const std::vector<chart_bar> bars = from_ticks(s, at(9, 44), PERIOD_5_MINUTES);
  EXPECT_EQ(bars[1].open, bars[0].close);  // flat at the 9:31 price
  EXPECT_EQ(bars[1].high, bars[1].low);
  // The amount is in cents: 1030 * 200 = 206000.
  EXPECT_EQ(+bars[2].amount, 1030 * 200);
}

// A trade at second 14400 would fall in a bucket past the end of the day: 14400 / 300 = 48, while
// the last five-minute bucket is 47. It has to be added to that last bar instead.
TEST(bars_from_ticks, the_closing_trade_joins_the_last_bar) {
  struct closing_case {
    const char* name;
    int period;
    std::vector<tick_record> ticks;
    std::int64_t last_volume;
    std::size_t count;
  };
  // Bars start at the bucket of the first trade. A trade at second 13800 is in minute bucket 230,
  // so buckets 230 to 239 give 10 bars, and the last holds just the closing 300 shares.
  const closing_case cases[] = {
      {"5 minutes", PERIOD_5_MINUTES, {tick(14220, 1000, 100), tick(14400, 1005, 300)}, 400, 48},
      {"1 minute", PERIOD_1_MINUTE, {tick(14370, 1000, 100), tick(14400, 1005, 300)}, 400, 1},
      {"1 minute after a quiet end", PERIOD_1_MINUTE, {tick(13800, 1000, 100), tick(14400, 1005, 300)}, 300, 10},
      {"day", PERIOD_DAY, {tick(0, 990, 50), tick(14400, 1005, 300)}, 350, 1},
  };
  for (const closing_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tick_record> ticks = c.ticks;
    // The extra trade at the open makes the bars start in bucket 0, so the full 48 are expected.
    // Its single share stays out of the last bar's volume.
    if (c.period == PERIOD_5_MINUTES) ticks.insert(ticks.begin(), tick(0, 1000, 1));
    const std::vector<chart_bar> bars = from_ticks(stock_of(ticks), at(15, 0), c.period);
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.size(), +c.count);
    EXPECT_EQ(hhmm(bars.back().stamp), "15:00");
    EXPECT_EQ(+bars.back().volume, c.last_volume);
    EXPECT_EQ(bars.back().close, price3::make(10, 5));
    // A repeated stamp would mean that the closing trade made a second bar at 15:00 instead of
    // joining the first.
    std::set<std::uint64_t> stamps;
    for (const chart_bar& b : bars) EXPECT_TRUE(stamps.insert(b.stamp.bits()).second) << "two bars at " << hhmm(b.stamp);
  }
}

TEST(bars_from_ticks, next_change_time_is_the_bucket_end_or_the_first_trade_inside_it) {
  const stock_data s = stock_of({tick(60, 1010, 100), tick(720, 1030, 200)});
  struct change_case {
    date_stamp moment;
    int period;
    const char* next;
  };
  // The next change is the bucket's end unless its first trade is still ahead. At 9:41 the bucket
  // from 9:40 to 9:45 is flat until the trade at 9:42, so that is when the chart changes. At 9:44
  // that trade has passed and the end is next.
  const change_case cases[] = {
      {at(9, 44), PERIOD_5_MINUTES, "09:45:00"},  // a trade of the bucket happened
      {at(9, 36), PERIOD_5_MINUTES, "09:40:00"},  // nothing before 9:40 in this bucket
      {at(9, 41), PERIOD_5_MINUTES, "09:42:00"},  // the bucket's first trade is still to come
      {at(9, 30), PERIOD_1_MINUTE, "09:31:00"},
      {at(11, 29, 30), PERIOD_1_MINUTE, "13:00:00"},  // the morning's last bucket ends when the afternoon starts
      {at(14, 59), PERIOD_DAY, "15:00:00"},
  };
  for (const change_case& c : cases) {
    date_stamp next{};
    from_ticks(s, c.moment, c.period, &next);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", next.hour(), next.minute(), next.second());
    EXPECT_EQ(std::string(text), c.next) << hhmm(c.moment) << " period " << c.period;
    // The date fields stay zero, so the result can be compared with a time of day but not directly
    // with a full moment.
    EXPECT_EQ(next.year(), 0u);  // time fields only
    date_stamp today{};
    so_far(s, c.moment, c.period, &today);
    EXPECT_EQ(today, next);
  }
}

TEST(bars_from_ticks, the_morning_ends_at_half_past_eleven) {
  const stock_data s = stock_of({tick(7100, 1000, 100), tick(7200, 1001, 100)});
  // Second 7230 lies in minute bucket 120, the first of the afternoon. Its stamp is 13:01,
  // straight after 11:30, since the midday break has no buckets.
  const std::vector<chart_bar> bars = from_ticks(s, at(13, 0, 30), PERIOD_1_MINUTE);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(hhmm(bars[0].stamp), "11:29");
  EXPECT_EQ(hhmm(bars[1].stamp), "11:30");
  EXPECT_EQ(hhmm(bars[2].stamp), "13:01");
  const char* fifteen[] = {"09:35", "09:40", "11:25", "11:30", "13:05", "15:00"};
  // Index 23 ends after 24 * 5 = 120 trading minutes, which is stamped as the morning's end. Index
  // 24 ends five minutes into the afternoon, at 13:05.
  const int index[] = {0, 1, 22, 23, 24, 47};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hhmm(five_minute_end_stamp(at(0, 0), index[i])), fifteen[i]);
}

// Periods outside the known range and a null stock with nothing to load from must return false and
// leave the output list empty.
TEST(bars_from_ticks, other_periods_and_missing_files_give_nothing) {
  const stock_data s = stock_of({tick(60, 1010, 100)});
  std::vector<chart_bar> bars;
  EXPECT_FALSE(bars_from_ticks(market_data_access{}, "000001", at(10, 0), &s, 6, &bars, nullptr));
  EXPECT_FALSE(bars_from_ticks(market_data_access{}, "000001", at(10, 0), &s, -1, &bars, nullptr));
  EXPECT_FALSE(bars_from_ticks(market_data_access{}, "000001", at(10, 0), nullptr, 0, &bars, nullptr));
  EXPECT_FALSE(bars_so_far_today(s, at(10, 0), 6, &bars, nullptr));
  EXPECT_TRUE(bars.empty());
}

TEST(bars_from_ticks, an_index_counts_amount_by_volume) {
  const stock_data s = stock_of({tick(60, 300000, 100), tick(70, 300100, 300)}, "zs");
  const std::vector<chart_bar> bars = from_ticks(s, at(9, 33), PERIOD_5_MINUTES);
  ASSERT_EQ(bars.size(), 1u);
  // For an index the amount is the volume times 100, here 400 * 100 = 40000. Price times volume
  // would give 120030000.
  EXPECT_EQ(+bars[0].amount, 400 * 100);
}

// A day with a trade in every minute, so that the one-minute bars hold no
// flat bar and both builders must agree.
std::vector<tick_record> every_minute(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<tick_record> ticks;
  std::int64_t cents = 1000;
  // Steps of 1 to 20 seconds cannot jump over a minute, so no minute is left without a trade. The
  // fixed seed makes the same day on each run.
  for (int t = 0; t <= 14400; t += 1 + int(random() % 20)) {
    cents = std::clamp<std::int64_t>(cents + int(random() % 7) - 3, 950, 1050);
    ticks.push_back(tick(t, cents, int(1 + random() % 50) * 100));
  }
  return ticks;
}

TEST(bars_so_far_today, agrees_with_the_bars_built_from_the_ticks) {
  for (const char* market : {"sz", "zs"}) {
    const stock_data s = stock_of(every_minute(17), market);
    std::mt19937 random(3);
    for (int i = 0; i < 60; ++i) {
      // The first two rounds force the edges, the close and the midday break; random() % 14400
      // cannot reach the close itself.
      const int t = i == 0 ? 14400 : i == 1 ? 7200 : int(random() % 14400);
      const date_stamp moment = with_trading_time(at(0, 0), t);
      for (int period = PERIOD_1_MINUTE; period <= PERIOD_DAY; ++period) {
        SCOPED_TRACE(std::string(market) + " at " + std::to_string(t) + " period " + std::to_string(period));
        date_stamp next_a{}, next_b{};
        const std::vector<chart_bar> a = so_far(s, moment, period, &next_a);
        const std::vector<chart_bar> b = from_ticks(s, moment, period, &next_b);
        // Early in a bucket without a trade yet, the tick builder already
        // shows it as a flat bar; the current day's builder shows it from its
        // first minute or trade on.
        if (b.size() == a.size() + 1) {
          EXPECT_EQ(+b.back().volume, 0);
          EXPECT_EQ(b.back().open, b.back().close);
          // The extra flat bar is allowed only in the first minute of a bucket. For example,
          // second 920 is 20 seconds into its five-minute bucket.
          EXPECT_LT(t % period_length(period), 60);
        } else {
          ASSERT_EQ(a.size(), b.size());
        }
        // Runs over the shorter list, so the extra flat bar of the tick builder is left out of the
        // comparison.
        for (std::size_t k = 0; k < a.size(); ++k) {
          EXPECT_EQ(a[k].open, b[k].open);
          EXPECT_EQ(a[k].close, b[k].close);
          EXPECT_EQ(a[k].high, b[k].high);
          EXPECT_EQ(a[k].low, b[k].low);
          EXPECT_EQ(+a[k].volume, +b[k].volume);
          EXPECT_EQ(+a[k].amount, +b[k].amount);
          EXPECT_EQ(a[k].stamp, b[k].stamp) << k;
        }
        // The change times must agree even where the number of bars differs.
        EXPECT_EQ(next_a, next_b);
      }
    }
  }
}

// A day with quiet stretches of several minutes, so that the one-minute
// bars hold flat bars at the last price.
std::vector<tick_record> with_quiet_minutes(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<tick_record> ticks;
  std::int64_t cents = 3357;
  // A step is at most 40 seconds, but about one in five gains up to 899 more. Such a gap can leave
  // whole five-minute buckets without a trade.
  for (int t = 0; t <= 14400; t += 1 + int(random() % 40) + (random() % 5 == 0 ? int(random() % 900) : 0)) {
    cents = std::clamp<std::int64_t>(cents + int(random() % 9) - 4, 3300, 3400);
    ticks.push_back(tick(t, cents, int(1 + random() % 50) * 100));
  }
  return ticks;
}

TEST(bars_so_far_today, a_bar_takes_open_high_and_low_from_its_trades_and_one_without_is_flat_at_the_last_price) {
  // Today's bars of every period agree, bucket by bucket, with the bars the
  // day's trades make (what the day's stored bars read on a later day): a
  // minute without a trade lends a bar only its close.
  const stock_data s = stock_of(with_quiet_minutes(5));
  // Covers the close, the midday break, two moments on five-minute boundaries and, with 10000, one
  // 100 seconds into a bucket.
  for (int t : {14400, 7200, 4500, 2700, 10000}) {
    const date_stamp moment = with_trading_time(at(0, 0), t);
    for (int period = PERIOD_5_MINUTES; period <= PERIOD_60_MINUTES; ++period) {
      SCOPED_TRACE("at " + std::to_string(t) + " period " + std::to_string(period));
      const std::vector<chart_bar> a = so_far(s, moment, period);
      const std::vector<chart_bar> b = from_ticks(s, moment, period);
      ASSERT_GE(b.size(), a.size());
      // The tick builder may already show a flat bar for a bucket that has just begun, so it can
      // be one bar ahead.
      ASSERT_LE(b.size(), a.size() + 1);
      int flat = 0;
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].open, b[k].open) << k;
        EXPECT_EQ(a[k].high, b[k].high) << k;
        EXPECT_EQ(a[k].low, b[k].low) << k;
        EXPECT_EQ(a[k].close, b[k].close) << k;
        EXPECT_EQ(+a[k].volume, +b[k].volume) << k;
        if (a[k].volume == 0) {
          ++flat;
          EXPECT_TRUE(a[k].open == a[k].close && a[k].high == a[k].close && a[k].low == a[k].close) << k;
          // The first bar holds the first trade, so it cannot be flat. This must be fatal because
          // the next check reads the bar before.
          ASSERT_GT(k, 0u);
          EXPECT_EQ(a[k].close, a[k - 1].close) << k;
        }
      }
      if (period == PERIOD_5_MINUTES && t == 14400) {
        EXPECT_GT(flat, 0);  // the day has quiet buckets
      }
    }
  }
  // The open of a bucket whose first minute was quiet is its first trade,
  // not the last price before it: 9:40-9:45 with a trade at 9:42 only.
  const stock_data quiet = stock_of({tick(30, 3357, 100), tick(720, 3359, 200)});
  // The minutes from 9:40 to 9:42 are flat at 33.57. If they lent the bar their open or low, it
  // would start at 33.57 instead of 33.59.
  const std::vector<chart_bar> bars = so_far(quiet, at(9, 44), PERIOD_5_MINUTES);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(+bars[1].volume, 0);
  EXPECT_EQ(bars[1].open, price3::from_cents(3357));
  EXPECT_EQ(bars[2].open, price3::from_cents(3359));
  EXPECT_EQ(bars[2].low, price3::from_cents(3359));
  EXPECT_EQ(bars[2].high, price3::from_cents(3359));
}

TEST(bars_so_far_today, a_quiet_minute_carries_the_last_price_into_the_bar) {
  // 9:31 trade, then nothing until 9:33:30: the 5-minute bar so far starts at
  // the flat 9:32 and 9:33 bars' price (the one-minute bars fill the gap).
  const stock_data s = stock_of({tick(30, 1000, 100), tick(210, 1020, 100)});
  const std::vector<chart_bar> bars = so_far(s, at(9, 33, 40), PERIOD_5_MINUTES);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].open, price3::make(10, 0));
  EXPECT_EQ(bars[0].close, price3::make(10, 20));
  // The second trade counts although its minute, which ends at 9:34, is not over at 9:33:40.
  EXPECT_EQ(+bars[0].volume, 200);
  EXPECT_EQ(hhmm(bars[0].stamp), "09:35");
  // At 9:30:10 the first trade, at 9:30:30, is still to come, so there is no bar, not even a flat
  // one.
  EXPECT_TRUE(so_far(s, at(9, 30, 10), PERIOD_5_MINUTES).empty());
}

// The amount is ten times the volume and the turnover is fixed at 0.5, so merged sums are easy to
// check and a turnover that was recomputed stands out.
chart_bar daily(day_date d, std::int64_t open, std::int64_t close, std::int64_t high, std::int64_t low,
                std::int64_t volume) {
  chart_bar b{};
  b.open = price3::from_cents(open);
  b.close = price3::from_cents(close);
  b.high = price3::from_cents(high);
  b.low = price3::from_cents(low);
  b.volume = volume;
  b.amount = volume * 10;
  b.turnover = 0.5;
  b.stamp = d.to_stamp();
  return b;
}

TEST(weekly_bars, monday_to_friday_become_one_bar_stamped_friday) {
  std::vector<chart_bar> days;
  // Prices rise by one cent a day, so each field shows which day it came from: the open 1002 and
  // low 902 from Monday, the close 1016 and high 1106 from Friday.
  for (unsigned d = 2; d <= 6; ++d) days.push_back(daily(day_date::make(2009, 3, d), 1000 + d, 1010 + d, 1100 + d, 900 + d, 100));
  std::vector<chart_bar> weeks;
  weekly_bars(days, &weeks);
  ASSERT_EQ(weeks.size(), 1u);
  EXPECT_EQ(weeks[0].open.in_cents(), 1002);
  EXPECT_EQ(weeks[0].close.in_cents(), 1016);
  EXPECT_EQ(weeks[0].high.in_cents(), 1106);
  EXPECT_EQ(weeks[0].low.in_cents(), 902);
  EXPECT_EQ(+weeks[0].volume, 500);
  EXPECT_EQ(+weeks[0].amount, 5000);
  // Turnover is summed like volume and amount: five days of 0.5.
  EXPECT_DOUBLE_EQ(+weeks[0].turnover, 2.5);
  EXPECT_EQ(weeks[0].stamp, day_date::make(2009, 3, 6).to_stamp());
}

TEST(weekly_bars, weeks_split_at_friday_by_the_gregorian_calendar) {
  struct week_case {
    const char* name;
    std::vector<day_date> days;
    std::vector<std::size_t> sizes;
  };
  // A week runs up to and including Friday. Sunday 8 March therefore shares a bar with Friday 13
  // March, while Saturday 14 March starts the next one.
  const week_case cases[] = {
      {"two weeks", {day_date::make(2009, 3, 5), day_date::make(2009, 3, 6), day_date::make(2009, 3, 9)}, {2, 1}},
      {"over new year", {day_date::make(2008, 12, 31), day_date::make(2009, 1, 2), day_date::make(2009, 1, 5)}, {2, 1}},
      {"a sunday opens its own week", {day_date::make(2009, 3, 8), day_date::make(2009, 3, 13), day_date::make(2009, 3, 14)}, {2, 1}},
      {"a leap day", {day_date::make(2008, 2, 28), day_date::make(2008, 2, 29), day_date::make(2008, 3, 3)}, {2, 1}},
      {"none", {}, {}},
  };
  for (const week_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<chart_bar> days;
    // With a volume of 1 per day, the volume of a weekly bar is the number of days merged into it.
    for (day_date d : c.days) days.push_back(daily(d, 1000, 1000, 1000, 1000, 1));
    std::vector<chart_bar> weeks;
    weekly_bars(days, &weeks);
    ASSERT_EQ(weeks.size(), c.sizes.size());
    for (std::size_t i = 0; i < weeks.size(); ++i) EXPECT_EQ(+weeks[i].volume, std::int64_t(c.sizes[i]));
  }
  EXPECT_EQ(weekday_of(date_stamp::make(2009, 3, 6)), 5);
  EXPECT_EQ(weekday_of(date_stamp::make(2000, 1, 1)), 6);
}

// Runs adjust_prices with the replay day set through the module's calendar, which outlives a test
// and has to be put back. The stock is new for each test.
class price_adjustment : public ::testing::Test {
 protected:
  void SetUp() override {
    calendar_state& c = the_module().calendar;
    c.days = stock_fixture::weekdays(day_date::make(2009, 1, 5), day_date::make(2009, 6, 30));
    // Needs the days filled in first, because the index is a position in that list.
    c.index = index_of_date(replay_day.to_stamp());
    // Set again before each test, since one of them switches adjustment off.
    c.price_adjustment = 1;
    stock.header.present = 1;
    // Marks the action list as present, so tests fill it directly and pass an empty
    // market_data_access.
    stock.has_actions = true;
  }
  void TearDown() override {
    the_module().calendar.days.clear();
    the_module().calendar.index = 0;
  }
  std::vector<chart_bar> adjust(const std::vector<chart_bar>& bars) {
    return adjust_prices(&stock, bars, market_data_access{});
  }
  stock_data stock;
};

TEST_F(price_adjustment, the_four_operations_truncate_toward_zero) {
  struct operation_case {
    int operation;
    double operand;
    std::int64_t before, after;
  };
  // Amounts in yuan are cut to whole cents before they are applied: 0.129 becomes 12 cents and
  // 1000 - 12 = 988, where cutting the result would give 987. Division by zero and the unknown
  // operation 7 leave the price alone, a result below zero becomes 0, and one too large stops at
  // 6553599 cents.
  const operation_case cases[] = {
      {EX_ADD, 0.123, 1000, 1012},     {EX_SUBTRACT, 0.129, 1000, 988}, {EX_MULTIPLY, 0.333, 1000, 333},
      {EX_DIVIDE, 3.0, 1000, 333},     {EX_DIVIDE, 0.0, 1000, 1000},    {EX_SUBTRACT, 20.0, 1000, 0},
      {7, 2.0, 1000, 1000},            {EX_MULTIPLY, 1e300, 1000, 6553599},
  };
  for (const operation_case& c : cases)
    EXPECT_EQ(adjust_price_cents(c.before, c.operation, c.operand), c.after) << c.operation << " " << c.operand;
}

TEST_F(price_adjustment, only_actions_after_the_bar_and_by_the_replay_day_move_it) {
  // The list is deliberately not in date order. The action of 5 March stands in the middle and has
  // to be skipped without ending the search, or the division after it would be lost.
  stock.actions = {stock_fixture::action(day_date::make(2009, 3, 3), EX_SUBTRACT, 0.5),   // after bar 1, in effect
                   stock_fixture::action(day_date::make(2009, 3, 5), EX_MULTIPLY, 0.5),   // after the replay day
                   stock_fixture::action(day_date::make(2009, 3, 4), EX_DIVIDE, 2.0)};    // the replay day itself
  const std::vector<chart_bar> bars = {daily(day_date::make(2009, 3, 2), 1000, 1100, 1200, 900, 1),
                                       daily(day_date::make(2009, 3, 3), 1000, 1100, 1200, 900, 1),
                                       daily(day_date::make(2009, 3, 4), 1000, 1100, 1200, 900, 1)};
  const std::vector<chart_bar> adjusted = adjust(bars);
  ASSERT_EQ(adjusted.size(), 3u);
  // Bar 1: minus 0.50 then halved, in list order.
  EXPECT_EQ(adjusted[0].open.in_cents(), 475);
  // (1100 - 50) / 2 = 525. Halving first would give 500, so the order of the list matters.
  EXPECT_EQ(adjusted[0].close.in_cents(), 525);
  EXPECT_EQ(adjusted[0].high.in_cents(), 575);
  EXPECT_EQ(adjusted[0].low.in_cents(), 425);
  EXPECT_EQ(+adjusted[0].volume, 1);
  // Bar 2 is dated on the first action's day: only the division applies.
  EXPECT_EQ(adjusted[1].open.in_cents(), 500);
  // The replay day's bar: nothing after it is in effect.
  EXPECT_EQ(adjusted[2].open.in_cents(), 1000);

  // The switch is read on each call, so the same stock and bars now come back unadjusted.
  the_module().calendar.price_adjustment = 0;  // switched off: unadjusted
  const std::vector<chart_bar> plain = adjust(bars);
  for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(plain[i].open, bars[i].open);
}

TEST_F(price_adjustment, an_action_after_the_replay_day_changes_nothing) {
  stock.actions = {stock_fixture::action(day_date::make(2009, 3, 5), EX_DIVIDE, 10.0)};
  const std::vector<chart_bar> bars = {daily(day_date::make(2009, 3, 2), 1000, 1100, 1200, 900, 1)};
  const std::vector<chart_bar> adjusted = adjust(bars);
  // Compares whole bars, so volume, amount, turnover and stamp must be unchanged as well as the
  // prices. A null stock, checked next, returns the bar list at its full length.
  EXPECT_EQ(std::memcmp(adjusted.data(), bars.data(), sizeof(chart_bar)), 0);
  EXPECT_EQ(adjust_prices(nullptr, bars, market_data_access{}).size(), 1u);
}

TEST(add_turnover, volume_over_the_float_shares_in_force_on_the_bar_day) {
  stock_data s;
  s.has_float_shares = true;
  // A record holds from its own day until the next one. The zero record from 5 March leaves a
  // stretch without a usable share count.
  s.float_shares = {stock_fixture::float_share_record(day_date::make(2009, 3, 3), 1000),
                    stock_fixture::float_share_record(day_date::make(2009, 3, 5), 0),
                    stock_fixture::float_share_record(day_date::make(2009, 3, 9), 4000)};
  std::vector<chart_bar> bars = {daily(day_date::make(2009, 3, 2), 1, 1, 1, 1, 500), daily(day_date::make(2009, 3, 3), 1, 1, 1, 1, 500),
                                 daily(day_date::make(2009, 3, 4), 1, 1, 1, 1, 500), daily(day_date::make(2009, 3, 6), 1, 1, 1, 1, 500),
                                 daily(day_date::make(2009, 3, 10), 1, 1, 1, 1, 500)};
  add_turnover(&bars, s, market_data_access{});
  // 2 March comes before the first record and 6 March falls under the zero record, so both give 0
  // instead of a division by zero. 10 March gives 500 / 4000 = 0.125. The bars start with a
  // turnover of 0.5, so the zeros also show that the old value is overwritten.
  const double expected[] = {0, 0.5, 0.5, 0, 0.125};
  for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_DOUBLE_EQ(+bars[i].turnover, expected[i]) << i;
  EXPECT_EQ(float_shares_on(s, date_stamp::make(2009, 3, 4), market_data_access{}), 1000);
  // A day before the first record has no share count and yields 0; it does not borrow the first
  // record's 1000.
  EXPECT_EQ(float_shares_on(s, date_stamp::make(2009, 3, 1), market_data_access{}), 0);
}

}  // namespace
