// The matching rule over tick lists made here: fill conditions, fill
// prices, the cursor's first positioning and its advance.
#include "database/account/matching_rule.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/tests/account_fixture.h"

namespace {

// Trading seconds are laid on this date by with_trading_time: 0 is 9:30:00, 60 is 9:31:00, and
// 7200 is already 13:00:00 because the midday break does not count.
const date_stamp day = date_stamp::make(2008, 3, 3);

// The cursor of -1 marks an order not yet positioned in the tick list, so the first match_order
// call that has ticks chooses the starting trade from placed_at, which is `t` trading seconds into
// the day.
order_record placed(std::int32_t side, price3 limit, int t, std::int32_t volume = 1000) {
  order_record o = make_order(600000, side, limit, volume);
  o.placed_at = with_trading_time(day, t);
  o.tick_cursor = -1;
  return o;
}

TEST(matching_rule, fill_conditions_and_prices) {
  struct fill_case {
    const char* name;
    std::int32_t side;
    price3 limit;
    tick_record tick;
    bool fills;
    price3 fill_price;
  };
  // The trade price alone triggers a fill and must be strictly better than the limit: in the first
  // case an ask of 9.90 does not help, because the trade equals the limit of 10. A filled buy then
  // pays the lower of limit and best ask, with a zero ask counting as no quote; a sell gets the
  // higher of limit and best bid. Trading at 9.99 against 10.05 catches a comparison that takes
  // yuan and cents separately.
  const fill_case cases[] = {
      {"buy limit equal to the trade", ORDER_SIDE_BUY, yuan(10), tick_at(60, yuan(10), yuan(9.9)), false, {}},
      {"buy limit one cent above", ORDER_SIDE_BUY, yuan(10.01), tick_at(60, yuan(10)), true, yuan(10.01)},
      {"buy, best ask zero: at the limit", ORDER_SIDE_BUY, yuan(10.5), tick_at(60, yuan(10)), true, yuan(10.5)},
      {"buy, best ask below the limit", ORDER_SIDE_BUY, yuan(10.5), tick_at(60, yuan(10), yuan(10.02)), true,
       yuan(10.02)},
      {"buy, best ask equal to the limit", ORDER_SIDE_BUY, yuan(10.5), tick_at(60, yuan(10), yuan(10.5)), true,
       yuan(10.5)},
      {"buy, yuan lower, cents higher", ORDER_SIDE_BUY, yuan(10.05), tick_at(60, yuan(9.99)), true, yuan(10.05)},
      {"sell limit equal to the trade", ORDER_SIDE_SELL, yuan(10), tick_at(60, yuan(10), {}, yuan(10.1)), false, {}},
      {"sell limit one cent below", ORDER_SIDE_SELL, yuan(9.99), tick_at(60, yuan(10)), true, yuan(9.99)},
      {"sell, best bid above the limit", ORDER_SIDE_SELL, yuan(9.5), tick_at(60, yuan(10), {}, yuan(9.98)), true,
       yuan(9.98)},
      {"sell, best bid below the limit", ORDER_SIDE_SELL, yuan(9.5), tick_at(60, yuan(10), {}, yuan(9.4)), true,
       yuan(9.5)},
      {"another side never fills", 3, yuan(10), tick_at(60, yuan(1)), false, {}},
  };
  for (const fill_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh order, since match_order writes the cursor and the fill into it.
    order_record o = placed(c.side, c.limit, 0);
    const std::vector<tick_record> ticks = {c.tick};
    EXPECT_EQ(match_order(&o, ticks.data(), ticks.size(), 14400, day), c.fills);
    if (!c.fills) continue;
    EXPECT_EQ(o.fill_price, c.fill_price);
    EXPECT_EQ(o.filled_at, date_stamp::make(2008, 3, 3, 9, 31, 0));
  }
}

TEST(matching_rule, one_small_trade_fills_the_whole_order) {
  order_record o = placed(ORDER_SIDE_BUY, yuan(10), 0, 10'000);
  // The trade's volume of 100 is far below the order's 10,000, yet it must not limit the fill.
  const std::vector<tick_record> ticks = {tick_at(7200, yuan(9.99), {}, {}, 100)};
  // The replay time equals the trade's time, so this also pins the bound as inclusive.
  ASSERT_TRUE(match_order(&o, ticks.data(), ticks.size(), 7200, day));
  EXPECT_EQ(+o.volume, 10'000);
  EXPECT_EQ(o.filled_at, date_stamp::make(2008, 3, 3, 13, 0, 0));
}

TEST(matching_rule, the_scan_stops_at_the_replay_time_and_resumes_there) {
  order_record o = placed(ORDER_SIDE_BUY, yuan(10), 0);
  // Against the limit of 10 only the trades at 30 and 40 qualify: the first equals the limit and
  // the second is above it.
  const std::vector<tick_record> ticks = {tick_at(10, yuan(10)), tick_at(20, yuan(10.2)), tick_at(30, yuan(9.9)),
                                          tick_at(40, yuan(9.8))};
  EXPECT_FALSE(match_order(&o, ticks.data(), ticks.size(), 29, day));
  EXPECT_EQ(+o.tick_cursor, 2);  // the first trade later than the replay time
  EXPECT_TRUE(match_order(&o, ticks.data(), ticks.size(), 30, day));
  EXPECT_EQ(o.filled_at, with_trading_time(day, 30));

  // A limit of 1 lies below every trade, so the scan runs through the list and leaves the cursor
  // at the tick count, one past the last index.
  order_record late = placed(ORDER_SIDE_BUY, yuan(1), 0);
  EXPECT_FALSE(match_order(&late, ticks.data(), ticks.size(), 14400, day));
  EXPECT_EQ(+late.tick_cursor, 4);  // all examined
}

TEST(matching_rule, an_empty_tick_list_never_fills_and_keeps_the_cursor) {
  order_record o = placed(ORDER_SIDE_BUY, yuan(10), 0);
  EXPECT_FALSE(match_order(&o, nullptr, 0, 14400, day));
  EXPECT_EQ(+o.tick_cursor, -1);
}

// 960 trades, one every 15 seconds from 9:30:00: the estimate for a moment
// is (960 / 240) * minutes = 4 per minute, the trade at exactly that minute.
std::vector<tick_record> every_fifteen_seconds() {
  std::vector<tick_record> ticks;
  // The last trade falls at 959 * 15 = 14385, so the list covers the day evenly and the estimate
  // is exact on whole minutes.
  for (int i = 0; i < 960; ++i) ticks.push_back(tick_at(i * 15, yuan(10)));
  return ticks;
}

TEST(matching_rule, the_cursor_is_positioned_from_the_estimate_in_both_directions) {
  struct cursor_case {
    const char* name;
    std::vector<tick_record> ticks;
    // In trading seconds; negative before the open, so -600 is 9:20.
    int placed;
    // Ranges from 0 to the tick count, where the count means that no trade is left to scan.
    int cursor;
  };
  // 10:00:05 is 1805 trading seconds; over 240 trades the estimate is
  // index (240 / 240) * 30 = 30.
  std::vector<tick_record> sparse_early;  // index 30 lies after 10:00:05
  // Indices 0 to 19 run from 0 to 1710 and index 20 jumps to 1830. Index 30 is at 1840, so the
  // search walks back to 19.
  for (int i = 0; i < 240; ++i) sparse_early.push_back(tick_at(i < 20 ? i * 90 : 1810 + i, yuan(10)));
  std::vector<tick_record> dense_early;  // index 30 lies before 10:00:05
  // Index 30 is at second 30, so the search walks forward past 1800 and 1803 to index 202 at 1806.
  for (int i = 0; i < 240; ++i) dense_early.push_back(tick_at(i < 200 ? i : 1800 + (i - 200) * 3, yuan(10)));
  std::vector<tick_record> ten_seconds;  // 480 trades: at 15:00 the estimate is 480, past the end
  for (int i = 0; i < 480; ++i) ten_seconds.push_back(tick_at(i * 10, yuan(10)));
  const cursor_case cases[] = {
      {"estimate lands after: last trade at or before", sparse_early, 1805, 19},
      {"estimate lands before: first trade at or after", dense_early, 1805, 202},
      {"estimate on an exact trade", every_fifteen_seconds(), 1800, 120},
      {"between two trades going forward", every_fifteen_seconds(), 1805, 121},
      {"before the first trade", {tick_at(100, yuan(10)), tick_at(200, yuan(10))}, 50, 0},
      {"before 9:30", every_fifteen_seconds(), -600, 0},
      {"after the last trade", {tick_at(100, yuan(10)), tick_at(200, yuan(10))}, 14000, 2},
      {"estimate past the end", ten_seconds, 14400, 480},
  };
  for (const cursor_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(position_tick_cursor(c.ticks.data(), c.ticks.size(), c.placed), c.cursor);
  }
  // In the rule the scan starts at the positioned trade: at 1710, before the
  // order's 1805, and it fills there.
  order_record o = placed(ORDER_SIDE_BUY, yuan(10.01), 1805);
  ASSERT_TRUE(match_order(&o, sparse_early.data(), sparse_early.size(), 1805, day));
  EXPECT_EQ(o.filled_at, with_trading_time(day, 1710));
  // Forward: the scan starts at 1806, after the replay time of 1805.
  order_record f = placed(ORDER_SIDE_BUY, yuan(10.01), 1805);
  // A scan begun any earlier would have met a trade at or before 1805 and filled, so the refusal
  // proves the starting point.
  EXPECT_FALSE(match_order(&f, dense_early.data(), dense_early.size(), 1805, day));
  EXPECT_EQ(+f.tick_cursor, 202);
}

}  // namespace
