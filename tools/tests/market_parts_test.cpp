// The sample market generator's parts: calendar, tick file encoder (against
// the product's decoder), bar aggregation, packing, one day's ticks, plan.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/market_data/tick_decoder.h"
#include "support/packed_file.h"
#include "tools/market/bar_aggregation.h"
#include "tools/market/day_ticks.h"
#include "tools/market/exchange_calendar.h"
#include "tools/market/market_plan.h"
#include "tools/market/quick_pack.h"
#include "tools/market/sample_random.h"
#include "tools/market/tick_file_encoder.h"

namespace {

std::string text_of(day_date d) {
  char t[16];
  std::snprintf(t, sizeof t, "%04u-%02u-%02u", unsigned(d.year), unsigned(d.month), unsigned(d.day));
  return t;
}

// --- calendar --------------------------------------------------------------

TEST(exchange_calendar, weekends_and_fixed_holidays_are_closed) {
  // The two festival rows fit one rule, closed from the eve through the fifth day after: 13 to 19
  // February 2010 and 9 to 15 February 2024. The open days on either side pin both ends, so a
  // closure one day too long fails as well.
  const struct {
    unsigned y, m, d;
    bool closed;
  } cases[] = {
      {2010, 1, 1, true},   {2010, 1, 4, false},  {2010, 1, 9, true},    // New Year (Fri), Mon, Sat
      {2010, 2, 12, false}, {2010, 2, 13, true},  {2010, 2, 15, true},   // festival 2010-02-14
      {2010, 2, 19, true},  {2010, 2, 22, false}, {2010, 5, 3, true},    // week ends Fri 19th; Labour Day
      {2010, 5, 4, false},  {2010, 9, 30, false}, {2010, 10, 1, true},   // National Day week
      {2010, 10, 7, true},  {2010, 10, 8, false}, {2024, 2, 9, true},    // festival 2024-02-10: eve
      {2024, 2, 16, false}, {2036, 1, 28, false},                        // outside the table: open
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_closed_day(c.y, c.m, c.d), c.closed) << c.y << "-" << c.m << "-" << c.d;
  // Monday counts as 1. The second date is the leap day of a century year, which a calendar
  // without the 400-year rule would get wrong.
  EXPECT_EQ(weekday_of(day_date::make(2010, 1, 4)), 1);
  EXPECT_EQ(weekday_of(day_date::make(2000, 2, 29)), 2);
  EXPECT_EQ(text_of(spring_festival(2010)), "2010-02-14");
  // A year the festival table does not hold comes back as a date with year 0, which callers have
  // to test for before using it.
  EXPECT_EQ(+spring_festival(1999).year, 0);
  // The two steps that are easy to miss: into a leap day, and over the end of a year.
  EXPECT_EQ(text_of(next_calendar_day(day_date::make(2012, 2, 28))), "2012-02-29");
  EXPECT_EQ(text_of(next_calendar_day(day_date::make(2010, 12, 31))), "2011-01-01");
}

TEST(exchange_calendar, a_year_of_trading_days) {
  // The start date is a lower bound and need not trade: 1 January 2010 is a holiday followed by a
  // weekend, so the first day returned is the 4th. The count is of trading days, not calendar
  // days.
  const std::vector<day_date> days = trading_days_from(day_date::make(2010, 1, 1), 250);
  ASSERT_EQ(days.size(), 250u);
  EXPECT_EQ(text_of(days.front()), "2010-01-04");
  for (std::size_t i = 0; i < days.size(); ++i) {
    const int w = weekday_of(days[i]);
    EXPECT_TRUE(w >= 1 && w <= 5) << text_of(days[i]);
    if (i > 0) {
      EXPECT_LT(days[i - 1], days[i]);
    }
  }
  // Between the Friday before the festival and the Monday after, nothing.
  auto after = std::find(days.begin(), days.end(), day_date::make(2010, 2, 12));
  ASSERT_NE(after, days.end());
  EXPECT_EQ(text_of(*(after + 1)), "2010-02-22");
}

// --- tick files --------------------------------------------------------------

tick_record tick(int time, std::int64_t cents, std::int32_t volume, char direction) {
  // Starts zeroed, so a test sets only the book levels it needs and the rest read as empty.
  tick_record t{};
  t.time = static_cast<std::uint16_t>(time);
  t.price = price3::from_cents(cents);
  t.volume = volume;
  t.direction = static_cast<std::uint8_t>(direction);
  return t;
}

TEST(tick_file_encoder, decodes_back_to_the_same_records) {
  std::vector<tick_record> book;
  for (int i = 0; i < 20; ++i) {
    // Times step by 700 and stop at 13300, inside the day's 14400 seconds. Volumes from 100 to
    // 2000 and both directions make the fields differ from record to record, so a mixed-up column
    // cannot go unnoticed.
    tick_record t = tick(i * 700, 1000 + i, 100 * (i + 1), i % 2 ? 'B' : 'S');
    for (int k = 0; k < 5; ++k) {
      // Asks rise and bids fall by one cent per level, so the five levels are all different and a
      // swap of two would show.
      t.asks[k] = {price3::from_cents(1001 + i + k), 300 * (k + 1)};
      t.bids[k] = {price3::from_cents(1000 + i - k), 200 * (k + 1)};
    }
    book.push_back(t);
  }
  std::vector<tick_record> no_bids = book;  // bid prices all zero, bid volumes kept
  for (tick_record& t : no_bids)
    for (book_level& b : t.bids) b.price = price3{};
  // Values at the edges of byte widths: 65535 yuan is the largest 16-bit number, 256 yuan the
  // first above one byte, and the volume is the largest signed 32-bit value. The lower-case
  // directions have to pass through unchanged.
  std::vector<tick_record> wide = {tick(0, 6553599, 2147483647, 'b'), tick(14400, 25600, 1, 's')};
  wide[0].asks[4] = {price3::from_cents(6553599), 2147483647};
  // The last case is a day without ticks, which must encode to a file that decodes successfully to
  // no records.
  const std::vector<std::vector<tick_record>> cases = {book, no_bids, wide, {}};

  for (const auto& ticks : cases) {
    const std::vector<std::uint8_t> file = encode_tick_file(ticks);
    std::vector<tick_record> back;
    ASSERT_TRUE(decode_ticks(file, &back));
    ASSERT_EQ(back.size(), ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
      EXPECT_EQ(std::memcmp(&back[i], &ticks[i], sizeof(tick_record)), 0) << "record " << i;
  }
}

TEST(tick_file_encoder, chooses_the_narrowest_width_of_each_field) {
  // A field has one width for the whole file, set by its largest value. Volume 300 would fit in
  // two bytes, but 70000 in the other record needs three, so both take three. A field that is zero
  // in both records takes none.
  std::vector<tick_record> ticks = {tick(0, 1234, 300, 'B'), tick(14400, 1240, 70000, 'S')};
  ticks[0].asks[0] = {price3::from_cents(1235), 100};
  ticks[1].bids[0] = {price3::from_cents(70000), 16777216};
  const std::vector<std::uint8_t> file = encode_tick_file(ticks);
  ASSERT_GE(file.size(), tick_header_size);
  EXPECT_EQ(file[0], 0x99);
  EXPECT_EQ(file[1], 0xff);
  const std::vector<int> expected = {1, 1, 3, 1,        // yuan 12, cents, volume 70000, direction
                                     2, 0, 0, 0, 0,     // ask prices: 1235 cents, rest empty
                                     3, 0, 0, 0, 0,     // bid prices: 70000 cents
                                     1, 0, 0, 0, 0,     // ask volumes
                                     4, 0, 0, 0, 0};    // bid volumes: 16777216
  // Starts at two for the bytes each record has beyond the 24 listed widths. The widths add up to
  // 16, so a record is 18 bytes and the two together 36 after the header.
  int record = 2;
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(file[2 + i], expected[i]) << "width " << i;
    record += expected[i];
  }
  EXPECT_EQ(file.size(), tick_header_size + 2 * static_cast<std::size_t>(record));
}

// --- bars ------------------------------------------------------------------

TEST(bar_aggregation, buckets_the_closing_trade_and_empty_intervals) {
  // Ticks sit on both sides of the bar borders, 299 and 300, 7199 and 7200, so a boundary off by
  // one second puts a price in the wrong bar.
  const std::vector<tick_record> ticks = {
      tick(0, 1000, 100, 'B'),     tick(299, 1010, 200, 'B'),  // bar 0
      tick(300, 990, 300, 'S'),                                // bar 1
      tick(7199, 1005, 100, 'B'),                              // bar 23
      tick(7200, 1007, 100, 'B'),                              // bar 24 (13:00)
      tick(14399, 1020, 500, 'B'), tick(14400, 1019, 900, 'S'),  // bar 47, closing trade joins it
  };
  EXPECT_EQ(five_minute_index(0), 0);
  EXPECT_EQ(five_minute_index(300), 1);
  EXPECT_EQ(five_minute_index(14400), 47);
  const auto bars = five_minute_bars_of(ticks, false);
  EXPECT_EQ(bars[0].open.in_cents(), 1000);
  EXPECT_EQ(bars[0].close.in_cents(), 1010);
  EXPECT_EQ(bars[0].high.in_cents(), 1010);
  EXPECT_EQ(+bars[0].volume, 300);
  // Amount is summed per tick, price times volume: 100,000 + 202,000 = 302,000 cents. Multiplying
  // the total volume by one price would give another number.
  EXPECT_EQ(+bars[0].amount, 1000 * 100 + 1010 * 200);
  EXPECT_EQ(bars[1].low.in_cents(), 990);
  for (int i : {2, 10, 22}) {  // flat at the last price, nothing traded
    EXPECT_EQ(bars[i].open.in_cents(), 990) << i;
    EXPECT_EQ(bars[i].high.in_cents(), 990) << i;
    EXPECT_EQ(+bars[i].volume, 0) << i;
    EXPECT_EQ(+bars[i].amount, 0) << i;
  }
  EXPECT_EQ(bars[23].close.in_cents(), 1005);
  EXPECT_EQ(bars[24].open.in_cents(), 1007);
  // Bars 25 to 46 have no trades and carry the close of bar 24. The 1020 of bar 47 must not reach
  // back into them.
  EXPECT_EQ(bars[46].close.in_cents(), 1007);
  EXPECT_EQ(bars[47].open.in_cents(), 1020);
  EXPECT_EQ(bars[47].close.in_cents(), 1019);
  // The 500 at 14399 and the 900 at 14400 are both in the last bar, and the later one sets its
  // close.
  EXPECT_EQ(+bars[47].volume, 1400);

  // The day's high of 1020 and its close of 1019 differ on purpose, so taking the last price for
  // the high would fail.
  const bar_record day = daily_bar_of(ticks, false);
  EXPECT_EQ(day.open.in_cents(), 1000);
  EXPECT_EQ(day.close.in_cents(), 1019);
  EXPECT_EQ(day.high.in_cents(), 1020);
  EXPECT_EQ(day.low.in_cents(), 990);
  EXPECT_EQ(+day.volume, 2200);
  const bar_record index_day = daily_bar_of(ticks, true);
  EXPECT_EQ(+index_day.amount, 2200 * 100);  // an index: volume * 100

  // A first trade at 900 falls into bar 3, since 900 / 300 is 3. The bars before have no price to
  // carry, while those after stay flat at 1000 to the end of the day.
  const auto late = five_minute_bars_of({tick(900, 1000, 100, 'B')}, false);
  EXPECT_EQ(late[0].open.in_cents(), 0);  // before the first trade: zero
  EXPECT_EQ(late[3].open.in_cents(), 1000);
  EXPECT_EQ(late[47].close.in_cents(), 1000);
}

// --- packing ---------------------------------------------------------------

TEST(quick_pack, makes_the_file_pack_content_makes) {
  sample_random random(5);
  std::vector<std::vector<std::uint8_t>> contents;
  // Contents from nothing and a single byte through random bytes, which hardly compress, to tick
  // files of three densities, so that short, incompressible and repetitive input are all packed.
  contents.push_back({});
  contents.push_back({42});
  std::vector<std::uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random.next());
  contents.push_back(noise);
  for (int ticks : {50, 400, 3000}) {
    day_shape shape;
    shape.reference_cents = 1234;
    shape.ticks_per_day = ticks;
    contents.push_back(encode_tick_file(make_day_ticks(random, shape)));
  }
  for (const auto& content : contents) {
    std::vector<std::uint8_t> quick, reference, back;
    // Both packers get the same number as their third argument, so a difference in the bytes can
    // come only from the packing.
    ASSERT_TRUE(quick_pack(content, 130000000000000000ull, &quick));
    ASSERT_TRUE(pack_content(content.data(), content.size(), 130000000000000000ull, &reference));
    EXPECT_EQ(quick, reference) << content.size() << " bytes";
    // Empty content is held to byte equality with pack_content alone; the round trip is for
    // content with at least one byte.
    if (!content.empty()) {
      ASSERT_TRUE(unpack_content(quick.data(), quick.size(), &back));
      EXPECT_EQ(back, content);
    }
  }
}

// --- one day's ticks ---------------------------------------------------------

TEST(day_ticks, prices_inside_the_limits_and_a_consistent_book) {
  // One generator runs through all the days below, so each day depends on the draws before it.
  // Changing the order of the loops changes the ticks that are checked.
  sample_random random(11);
  int days_checked = 0;
  // The low prices matter most: at 300 cents the limits are only 330 and 270, so rounding and a
  // book cut short by the limit come up often.
  for (std::int64_t reference : {300, 999, 1000, 2575, 4000, 25600}) {
    for (int round = 0; round < 40; ++round) {
      day_shape shape;
      shape.reference_cents = reference;
      shape.volatility = 0.03;
      // The remainder is taken first, so activity cycles through 0.5, 1.0 and 1.5.
      shape.activity = 0.5 + round % 3 * 0.5;
      shape.ticks_per_day = 150;
      const std::vector<tick_record> ticks = make_day_ticks(random, shape);
      const std::int64_t high = limit_up_cents(reference), low = limit_down_cents(reference);
      ASSERT_GE(ticks.size(), 20u);
      EXPECT_EQ(+ticks.front().time, 0);
      EXPECT_EQ(+ticks.back().time, 14400);
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        const tick_record& t = ticks[i];
        SCOPED_TRACE("reference " + std::to_string(reference) + " tick " + std::to_string(i));
        const std::int64_t p = t.price.in_cents();
        ASSERT_GE(p, low);
        ASSERT_LE(p, high);
        if (i > 0) {
          // Equal times are allowed, as several trades may share a second; going back is not.
          ASSERT_GE(+t.time, +(ticks[i - 1].time));
        }
        ASSERT_GT(+t.volume, 0);
        ASSERT_EQ(+(t.volume % 100), 0);
        ASSERT_TRUE(t.direction == 'B' || t.direction == 'S');
        const std::int64_t ask = t.asks[0].price.in_cents(), bid = t.bids[0].price.in_cents();
        ASSERT_GT(ask, bid);
        ASSERT_LE(bid, p);
        ASSERT_GE(ask, p);
        // A buy trades at the best ask and a sell at the best bid, so the price is on one side of
        // the book and never between the two.
        ASSERT_EQ(t.direction == 'B' ? ask : bid, p);
        for (int k = 1; k < 5; ++k) {
          const std::int64_t a = t.asks[k].price.in_cents(), b = t.bids[k].price.in_cents();
          // Price zero marks an empty level, and then its volume must be zero too. This happens
          // near a limit: with a limit of 330 and a best ask of 329, only one more ask fits and
          // the other three levels stay empty.
          if (a != 0) {
            ASSERT_GT(a, t.asks[k - 1].price.in_cents());
            ASSERT_LE(a, high);
          } else {
            ASSERT_EQ(+t.asks[k].volume, 0);
          }
          if (b != 0) {
            ASSERT_LT(b, t.bids[k - 1].price.in_cents());
            ASSERT_GE(b, low);
          } else {
            ASSERT_EQ(+t.bids[k].volume, 0);
          }
        }
      }
      ++days_checked;
    }
  }
  // Six references times 40 rounds, which shows that no day was left out.
  EXPECT_EQ(days_checked, 240);
}

TEST(day_ticks, busier_after_the_open_and_before_the_close_than_at_midday) {
  sample_random random(3);
  int open_hour = 0, midday_hour = 0, close_hour = 0;
  for (int round = 0; round < 50; ++round) {
    day_shape shape;
    shape.reference_cents = 1500;
    shape.ticks_per_day = 300;
    for (const tick_record& t : make_day_ticks(random, shape)) {
      // The three windows are each 1800 seconds long, so their counts compare directly. The ticks
      // at 0 and 14400 are left out because the opening and closing trades are there however busy
      // the day is. The middle window reaches 900 seconds to either side of the lunch break at
      // 7200.
      if (t.time > 0 && t.time < 1800) ++open_hour;
      if (t.time >= 6300 && t.time < 8100) ++midday_hour;
      if (t.time >= 12600 && t.time < 14400) ++close_hour;
    }
  }
  // At least half as many again as at midday, summed over 50 days so that a single quiet opening
  // does not decide it.
  EXPECT_GT(open_hour, midday_hour * 3 / 2);
  EXPECT_GT(close_hour, midday_hour * 3 / 2);
}

// At full density an active stock trades about 4,800 times a day in
// snapshots 3 seconds apart, with about a fifth of its ticks sharing the
// second of the tick before; a quieter one trades less and shares fewer.
TEST(day_ticks, full_density_trades_on_3_second_snapshots_many_sharing_a_second) {
  sample_random random(9);
  const struct {
    double activity;
    double low_ticks, high_ticks;      // average over the days
    double low_shared, high_shared;    // share of ticks in the second of the tick before
  } cases[] = {
      {1.5, 4300, 6000, 0.15, 0.32},  // the most active stocks; busy days fill the snapshots
      {1.0, 2900, 3900, 0.10, 0.20},
      {0.5, 1450, 1950, 0.04, 0.12},  // quiet ones
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("activity " + std::to_string(c.activity));
    double ticks = 0, shared = 0;
    const int days = 30;  // the day's trades vary by a factor exp(0.3 N(0, 1))
    for (int d = 0; d < days; ++d) {
      day_shape shape;
      shape.reference_cents = 1500;
      shape.activity = c.activity;
      shape.ticks_per_day = full_density_ticks_per_day;
      const std::vector<tick_record> t = make_day_ticks(random, shape);
      ASSERT_LE(t.size(), static_cast<std::size_t>(max_ticks_per_day));
      std::set<int> phases;
      // Skips the first and the last tick, which belong to the open and the close and not to the
      // snapshot grid. Writing i + 1 < size avoids the wrap that size - 1 would have on an empty
      // day.
      for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        ASSERT_GT(+t[i].time, 0);
        ASSERT_LT(+t[i].time, 14400);
        // Snapshots 3 seconds apart leave the same remainder all day. The set is made anew for
        // each day, so the grid may start at another second the next day.
        phases.insert(t[i].time % 3);
        if (t[i].time == t[i - 1].time) ++shared;
      }
      EXPECT_EQ(phases.size(), 1u) << "one snapshot grid per day";
      ticks += static_cast<double>(t.size());
    }
    EXPECT_GE(ticks / days, c.low_ticks);
    EXPECT_LE(ticks / days, c.high_ticks);
    EXPECT_GE(shared / ticks, c.low_shared);
    EXPECT_LE(shared / ticks, c.high_shared);
  }

  // A day busier than the snapshots allow puts the rest into shared seconds.
  day_shape busy;
  busy.reference_cents = 1500;
  // Far more trades than the day can hold, so the count has to stop exactly at the maximum.
  busy.ticks_per_day = 20000;
  const std::vector<tick_record> t = make_day_ticks(random, busy);
  EXPECT_EQ(t.size(), static_cast<std::size_t>(max_ticks_per_day));
  std::set<int> seconds;
  for (const tick_record& k : t) seconds.insert(k.time);
  // 14400 seconds hold 4800 snapshots of 3 seconds. At most nine tenths of them, 4320, may be
  // used, plus the open and the close: 4322 distinct seconds.
  EXPECT_LE(seconds.size(), 4800u * 9 / 10 + 2);
}

TEST(day_ticks, an_index_trades_once_a_minute_without_a_book) {
  sample_random random(4);
  day_shape shape;
  shape.reference_cents = 300000;
  shape.is_index = true;
  const std::vector<tick_record> ticks = make_day_ticks(random, shape);
  // 14400 / 60 is 240 minutes, plus one tick because both ends of the day are included.
  ASSERT_EQ(ticks.size(), 241u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(+ticks[i].time, i * 60);
    for (int k = 0; k < 5; ++k) {
      EXPECT_TRUE(ticks[i].asks[k].price.is_zero());
      EXPECT_EQ(+ticks[i].bids[k].volume, 0);
    }
  }
}

// --- plan ------------------------------------------------------------------

// The clients' adjustment of an earlier price by the records of an action.
std::int64_t client_adjusted(std::int64_t cents, const corporate_action& a) {
  std::int64_t v = cents;
  // The truncation is part of the expected result. A dividend of 29 cents gives 0.29 * -100 =
  // -28.999..., which is cut to -28, so the price falls by 28 and not 29.
  if (a.dividend_cents > 0) v = v + static_cast<std::int64_t>((a.dividend_cents / 100.0) * -100);
  // Tenths become a divisor, 3 giving 1.3, and the fraction is dropped. The dividend goes first:
  // (1000 - 30) / 1.5 is 646, while dividing first would give 636.
  if (a.bonus_tenths > 0) v = static_cast<std::int64_t>(v / (1.0 + a.bonus_tenths / 10.0));
  return v;
}

TEST(market_plan, ex_reference_and_limits) {
  EXPECT_EQ(ex_reference_cents(1000, {0, 50, 0}), 950);
  EXPECT_EQ(ex_reference_cents(1000, {0, 0, 3}), 769);  // 1000 / 1.3
  EXPECT_EQ(ex_reference_cents(1000, {0, 30, 5}), 646);  // (1000 - 30) / 1.5
  // 99 dividends with 5 bonus sizes each. The plan has to match the adjustment to the cent even
  // where floating point lands just under a whole number, or prices would jump on the ex-date.
  for (int d = 1; d < 100; ++d)
    for (int b : {0, 2, 3, 5, 10}) {
      corporate_action a{0, d, b};
      EXPECT_EQ(ex_reference_cents(2345, a), client_adjusted(2345, a));
    }
  const struct {
    std::int64_t reference, up, down;
  } limits[] = {{1000, 1100, 900}, {1005, 1106, 905}, {1234, 1357, 1111}, {15, 17, 14}, {300, 330, 270}};
  for (const auto& l : limits) {
    EXPECT_EQ(limit_up_cents(l.reference), l.up) << l.reference;
    EXPECT_EQ(limit_down_cents(l.reference), l.down) << l.reference;
  }
}

TEST(market_plan, presets_set_their_density) {
  const struct {
    const char* name;
    int stocks, days, ticks;
  } cases[] = {{"tiny", 3, 10, full_density_ticks_per_day},
               {"small", 20, 60, full_density_ticks_per_day},
               {"large", 300, 250, large_ticks_per_day}};
  for (const auto& c : cases) {
    market_options options;
    // A value no preset uses. Full density is also the default, so without this a preset that
    // forgot to set the density would still pass.
    options.ticks_per_day = 777;
    ASSERT_TRUE(market_size_preset(c.name, &options)) << c.name;
    EXPECT_EQ(options.stocks, c.stocks) << c.name;
    EXPECT_EQ(options.days, c.days) << c.name;
    EXPECT_EQ(options.ticks_per_day, c.ticks) << c.name;
  }
  EXPECT_LT(large_ticks_per_day, full_density_ticks_per_day);
  EXPECT_EQ(market_options{}.ticks_per_day, full_density_ticks_per_day);
  market_options untouched;
  // An unknown size is reported by the return value, which the caller has to check.
  EXPECT_FALSE(market_size_preset("huge", &untouched));
}

TEST(market_plan, tiny_market_holds_each_kind_of_event) {
  market_options options;
  ASSERT_TRUE(market_size_preset("tiny", &options));
  const market_plan plan = make_market_plan(options);
  ASSERT_EQ(plan.days.size(), 10u);
  ASSERT_EQ(plan.stocks.size(), 5u);  // 3 stocks, 2 indexes
  EXPECT_EQ(plan.stocks[0].market, market_shanghai);
  EXPECT_EQ(plan.stocks[2].market, market_shenzhen);
  EXPECT_EQ(plan.stocks[3].code_text, "999999");
  EXPECT_EQ(plan.stocks[4].code_text, "399001");
  // Each stock has one event to itself: the first a bonus issue, the second a listing inside the
  // period, the third a suspension. The tests on the generated tree count on finding them.
  ASSERT_EQ(plan.stocks[0].actions.size(), 1u);
  EXPECT_GT(plan.stocks[0].actions[0].bonus_tenths, 0);
  EXPECT_GT(plan.stocks[1].first_day, 0);
  // first_day is an index into the plan's days, and above zero it has to point at the listing
  // date.
  EXPECT_EQ(plan.stocks[1].listing_date, plan.days[plan.stocks[1].first_day]);
  EXPECT_EQ(plan.stocks[2].suspended.size(), 1u);
  EXPECT_LT(plan.stocks[0].listing_date, plan.days.front());

  std::set<std::int32_t> codes;
  std::set<std::string> names;
  for (const stock_plan& s : plan.stocks) {
    // insert reports false for a value already in the set, so this catches duplicates, which would
    // make two stocks share files or list entries.
    EXPECT_TRUE(codes.insert(s.code).second) << s.code;
    EXPECT_TRUE(names.insert(s.name).second);
    EXPECT_GT(s.name.size(), 0u);
    // The list entry gives a name 28 bytes, so a shorter one leaves room for its terminator.
    EXPECT_LT(s.name.size(), 28u);
    // Read as unsigned char, since with a signed char the bytes from 0x80 up would be negative and
    // fail the comparison.
    for (unsigned char c : s.name) EXPECT_GE(c, 0x40);  // GBK double bytes, no ASCII
    EXPECT_EQ(s.capital.empty(), s.is_index());
    for (std::size_t i = 1; i < s.capital.size(); ++i) {
      // The plan keeps share records oldest first, the reverse of the order in which the gb file
      // is read back.
      EXPECT_LT(s.capital[i - 1].date, s.capital[i].date);
    }
  }
}

TEST(market_plan, large_market_codes_never_meet_the_index_codes) {
  market_options options;
  ASSERT_TRUE(market_size_preset("large", &options));
  const market_plan a = make_market_plan(options);
  // Made from the same options as a, so it must be the same plan; c below differs in the seed
  // alone.
  const market_plan b = make_market_plan(options);
  options.seed = 2;
  const market_plan c = make_market_plan(options);
  ASSERT_EQ(a.stocks.size(), 302u);
  std::set<std::int32_t> codes;
  int listed_inside = 0, with_actions = 0, with_suspensions = 0;
  for (std::size_t i = 0; i < a.stocks.size(); ++i) {
    const stock_plan& s = a.stocks[i];
    EXPECT_TRUE(codes.insert(s.code).second);
    if (!s.is_index()) {
      // Both ranges stay clear of 999999 and 399001, so a stock cannot take the code of an index
      // however many are drawn.
      EXPECT_TRUE((s.code >= 600000 && s.code < 604000) || (s.code >= 1 && s.code < 3000)) << s.code;
      listed_inside += s.first_day > 0;
      with_actions += !s.actions.empty();
      with_suspensions += !s.suspended.empty();
    }
    EXPECT_EQ(s.code, b.stocks[i].code);
    EXPECT_EQ(s.name, b.stocks[i].name);
    EXPECT_EQ(s.first_reference_cents, b.stocks[i].first_reference_cents);
  }
  // Lower bounds and not exact counts, so a change in the random draws does not break the test
  // while a kind of event that nearly vanishes does.
  EXPECT_GT(listed_inside, 10);
  EXPECT_GT(with_actions, 50);
  EXPECT_GT(with_suspensions, 20);
  int differing = 0;
  // Compared position by position, which works because the preset gives both plans the same number
  // of stocks. Some names may agree by chance or be fixed, so only more than 100 of the 302 have
  // to differ.
  for (std::size_t i = 0; i < a.stocks.size(); ++i) differing += a.stocks[i].name != c.stocks[i].name;
  EXPECT_GT(differing, 100);
}

}  // namespace
