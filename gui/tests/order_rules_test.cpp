// The exchange's order rules as tables of cases: the lot rule of each
// board, the largest volume of one order, the band of each board with ST
// names, ex-rights references and the first days of a listing, and the
// price grid.
#include "gui/desk/order_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(order_rules, buys_come_in_lots_of_100_and_on_the_star_board_from_200_shares) {
  struct case_ {
    int code;
    std::int64_t volume;
    bool accepted;
  };
  const case_ cases[] = {
      {600000, 100, true},     {600000, 1, false},       {600000, 150, false},    {600000, 1'000'000, true},
      {600000, 1'000'100, false}, {1, 200, true},        {300750, 300'000, true}, {300750, 300'100, false},
      {301001, 250, false},    {688001, 199, false},     {688001, 200, true},     {688001, 201, true},
      {689009, 100'000, true}, {689009, 100'001, false}, {688001, 0, false},
  };
  for (const case_& c : cases)
    EXPECT_EQ(buy_volume_refusal(c.code, c.volume).empty(), c.accepted) << c.code << " " << c.volume;
}

TEST(order_rules, sells_come_in_lots_with_the_odd_part_whole_and_on_the_star_board_from_200_or_all) {
  struct case_ {
    int code;
    std::int64_t volume;
    std::int64_t held;
    bool accepted;
  };
  const case_ cases[] = {
      // holding 250: the odd 50 goes whole, alone or with lots
      {600000, 50, 250, true},   {600000, 100, 250, true},  {600000, 150, 250, true},
      {600000, 200, 250, true},  {600000, 250, 250, true},  {600000, 30, 250, false},
      {600000, 120, 250, false}, {600000, 50, 300, false},  {300750, 70, 70, true},
      {688001, 200, 1000, true}, {688001, 201, 1000, true}, {688001, 150, 1000, false},
      {688001, 150, 150, true},  {688001, 100, 150, false}, {688001, 100'001, 200'000, false},
      {600000, 1'000'100, 2'000'000, false},
  };
  for (const case_& c : cases)
    EXPECT_EQ(sell_volume_refusal(c.code, c.volume, c.held).empty(), c.accepted)
        << c.code << " " << c.volume << " of " << c.held;
  // The refusal names the odd lot only where the holding has one.
  const std::string odd = sell_volume_refusal(600000, 30, 250), none = sell_volume_refusal(600000, 50, 300);
  EXPECT_NE(odd.find("(50 "), std::string::npos) << odd;
  EXPECT_FALSE(none.empty());
  EXPECT_EQ(none.find("("), std::string::npos) << none;  // no "(0 股)"
}

TEST(order_rules, the_largest_buyable_follows_the_lot_rule_and_the_order_limit) {
  struct case_ {
    int code;
    std::int64_t affordable;
    std::int64_t offered;
  };
  const case_ cases[] = {
      {600000, 2999, 2900}, {600000, 99, 0},       {600000, 5'000'000, 1'000'000}, {300750, 400'000, 300'000},
      {688001, 199, 0},     {688001, 257, 257},    {688001, 500'000, 100'000},
  };
  for (const case_& c : cases) EXPECT_EQ(lot_buyable_volume(c.code, c.affordable), c.offered) << c.code;
}

TEST(order_rules, the_band_follows_the_board_the_name_the_date_and_the_first_days) {
  struct case_ {
    const char* name;
    int code;
    date_stamp day;
    bool st;
    std::int64_t reference;
    int day_number;
    date_stamp listed;
    bool limited;
    std::int64_t up, down;
  };
  const date_stamp long_ago{};
  const case_ cases[] = {
      {"main board 10%", 600000, date_stamp::make(2010, 1, 5), false, 3362, 0, long_ago, true, 3698, 3026},
      {"rounded halves", 600000, date_stamp::make(2010, 1, 5), false, 1005, 0, long_ago, true, 1106, 905},
      {"main board ST 5%", 600001, date_stamp::make(2025, 7, 4), true, 1000, 0, long_ago, true, 1050, 950},
      {"main board ST 10% from 2025-07-07", 600001, date_stamp::make(2025, 7, 7), true, 1000, 0, long_ago, true, 1100, 900},
      {"growth 10% before 2020-08-24", 300750, date_stamp::make(2020, 8, 21), false, 1000, 0, long_ago, true, 1100, 900},
      {"growth ST 5% before 2020-08-24", 300750, date_stamp::make(2020, 8, 21), true, 1000, 0, long_ago, true, 1050, 950},
      {"growth 20% from 2020-08-24", 301001, date_stamp::make(2020, 8, 24), false, 1000, 0, long_ago, true, 1200, 800},
      {"growth ST 20% too", 300750, date_stamp::make(2021, 1, 4), true, 1000, 0, long_ago, true, 1200, 800},
      {"star 20%", 688001, date_stamp::make(2019, 8, 1), false, 4567, 0, long_ago, true, 5480, 3654},
      {"star ST 20%", 689009, date_stamp::make(2022, 1, 4), true, 1000, 0, long_ago, true, 1200, 800},
      {"ex-rights reference", 600000, date_stamp::make(2010, 1, 11), false, 1704, 0, long_ago, true, 1874, 1534},
      {"main first day", 600000, date_stamp::make(2010, 1, 4), false, 1000, 1, date_stamp::make(2010, 1, 4), false, 0, 0},
      {"main second day", 600000, date_stamp::make(2010, 1, 5), false, 1000, 2, date_stamp::make(2010, 1, 4), true, 1100, 900},
      {"main 5th day from 2023-04-10", 603001, date_stamp::make(2023, 4, 14), false, 1000, 5, date_stamp::make(2023, 4, 10), false, 0, 0},
      {"main 6th day from 2023-04-10", 603001, date_stamp::make(2023, 4, 17), false, 1000, 6, date_stamp::make(2023, 4, 10), true, 1100, 900},
      {"main 2nd day before 2023-04-10", 603001, date_stamp::make(2023, 4, 10), false, 1000, 2, date_stamp::make(2023, 4, 7), true, 1100, 900},
      {"growth 5th day from 2020-08-24", 300999, date_stamp::make(2020, 8, 28), false, 1000, 5, date_stamp::make(2020, 8, 24), false, 0, 0},
      {"growth 2nd day before 2020-08-24", 300998, date_stamp::make(2020, 8, 21), false, 1000, 2, date_stamp::make(2020, 8, 20), true, 1100, 900},
      {"star 5th day", 688001, date_stamp::make(2019, 7, 26), false, 1000, 5, date_stamp::make(2019, 7, 22), false, 0, 0},
      {"star 6th day", 688001, date_stamp::make(2019, 7, 29), false, 1000, 6, date_stamp::make(2019, 7, 22), true, 1200, 800},
      {"no reference", 600000, date_stamp::make(2010, 1, 5), false, 0, 0, long_ago, false, 0, 0},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    band_facts f;
    f.code = c.code;
    f.day = c.day;
    f.st = c.st;
    f.reference = c.reference;
    f.trading_day_number = c.day_number;
    f.listed = c.listed;
    const price_band b = band_of(f);
    EXPECT_EQ(b.limited, c.limited);
    if (!c.limited) {
      EXPECT_TRUE(price_band_refusal(b, 1).empty());
      continue;
    }
    EXPECT_EQ(b.up, c.up);
    EXPECT_EQ(b.down, c.down);
    EXPECT_TRUE(price_band_refusal(b, c.up).empty());
    EXPECT_TRUE(price_band_refusal(b, c.down).empty());
    const std::string above = price_band_refusal(b, c.up + 1), below = price_band_refusal(b, c.down - 1);
    EXPECT_FALSE(above.empty());
    EXPECT_FALSE(below.empty());
    EXPECT_NE(above, below);
  }
}

TEST(order_rules, st_comes_from_the_name_and_prices_stay_on_the_cent_grid) {
  EXPECT_TRUE(is_st_name("*ST..."));
  EXPECT_TRUE(is_st_name("STabc"));
  EXPECT_FALSE(is_st_name("S*T"));
  EXPECT_FALSE(is_st_name("abcST"));
  EXPECT_FALSE(is_st_name(""));
  EXPECT_EQ(price_grid_refusal("10.05"), "");
  EXPECT_EQ(price_grid_refusal("10"), "");
  EXPECT_EQ(price_grid_refusal("10.0x5"), "");
  EXPECT_NE(price_grid_refusal("10.005"), "");
  EXPECT_NE(price_grid_refusal("10.050"), "");  // never rounded, not even a trailing zero
}

TEST(order_rules, on_imported_history_the_st_band_holds_only_on_the_days_the_tree_says_st) {
  // 600001 imported 2015-03-02 .. 03-06: ST on 03-04 and 03-05 only.
  auto key = [](unsigned m, unsigned d) { return std::uint32_t{2015u << 16 | m << 8 | d}; };
  const std::vector<st_day_run> runs = merge_st_runs(
      {}, {{600001, {{key(3, 2), false}, {key(3, 3), false}, {key(3, 4), true}, {key(3, 5), true}, {key(3, 6), false}}}});
  struct case_ {
    int code;
    unsigned month, day;
    const char* name;  // the current name
    int percent;
  };
  const case_ cases[] = {
      {600001, 3, 3, "ST abc", 10},  // the day before the run: not ST, whatever today's name
      {600001, 3, 4, "abc", 5},      // the run's first day, a name without ST today
      {600001, 3, 5, "abc", 5},      // its last
      {600001, 3, 6, "ST abc", 10},  // the day after
      {600001, 3, 9, "ST abc", 5},   // past what the tree covers: the name
      {600001, 3, 9, "abc", 10},
      {600002, 3, 4, "*ST x", 5},    // a code the tree does not cover: the name
      {600002, 3, 4, "x", 10},
  };
  for (const case_& c : cases) {
    band_facts f;
    f.code = c.code;
    f.day = date_stamp::make(2015, c.month, c.day);
    f.reference = 1000;
    f.st = is_st_on_day(runs, c.code, f.day, c.name);
    const price_band b = band_of(f);
    EXPECT_EQ(b.percent, c.percent) << c.code << " 03-" << c.day << " " << c.name;
    EXPECT_EQ(b.up, 1000 + 10 * c.percent);
  }
  // No ST days in the tree at all: the name decides.
  EXPECT_TRUE(is_st_on_day({}, 600001, date_stamp::make(2015, 3, 3), "ST abc"));
  EXPECT_FALSE(is_st_on_day({}, 600001, date_stamp::make(2015, 3, 4), "abc"));
}

}  // namespace
