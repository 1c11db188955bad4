// The review of a scripted period, against figures worked by hand (the
// floating-point ones once with Python's statistics module, as noted).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/desk/desk.h"
#include "gui/desk/review.h"
#include "tests/fakes/fake_host.h"

namespace {

constexpr std::uint32_t day(unsigned d) { return (2010u << 16) | (1u << 8) | d; }

review_trade trade(std::int32_t code, int side, std::int32_t volume, std::int64_t amount, std::int64_t commission,
                   std::int64_t stamp_tax) {
  return review_trade{code, side, volume, amount, commission, stamp_tax};
}

// Three closed days from 100,000.00: 101,000, 99,000, 102,000; a winning and
// a losing round trip at the default rates (commission 2/1000, stamp tax
// 1/1000 on sells); the index 3000 before the period, 3060 at its end.
review_input scripted_period() {
  review_input in;
  in.start_assets = 10'000'000;
  in.start_date_key = day(4);
  in.points = {{day(5), 10'100'000}, {day(6), 9'900'000}, {day(7), 10'200'000}};
  in.trades = {
      trade(600000, 1, 1000, 1'002'000, 2000, 0),    // 1,000 at 10.00: 1,000,000 + 2,000
      trade(600000, 2, 1000, 1'096'700, 2200, 1100), // at 11.00: 1,100,000 - 2,200 - 1,100
      trade(1, 1, 500, 1'002'000, 2000, 0),          // 500 at 20.00
      trade(1, 2, 500, 947'150, 1900, 950),          // at 19.00: 950,000 - 1,900 - 950
  };
  in.index = {{day(4), 3000}, {day(5), 3030}, {day(6), 2970}, {day(7), 3060}};
  return in;
}

TEST(review, a_scripted_period_gives_the_hand_worked_figures) {
  const review_result r = review(scripted_period());
  EXPECT_EQ(r.days, 3);
  EXPECT_NEAR(r.total_return, 0.02, 1e-12);                       // 102,000 / 100,000 - 1
  ASSERT_TRUE(r.annual_return);
  EXPECT_NEAR(*r.annual_return, 4.208119975172053, 1e-9);          // 1.02^(250/3) - 1
  EXPECT_NEAR(r.max_drawdown, 2000.0 / 101000.0, 1e-12);           // from 101,000 to 99,000
  EXPECT_EQ(r.drawdown_peak, day(5));
  EXPECT_EQ(r.drawdown_trough, day(6));
  // Daily returns 0.01, -0.0198..., 0.0303...: their sample deviation x sqrt(250).
  ASSERT_TRUE(r.volatility);
  EXPECT_NEAR(*r.volatility, 0.39848061122423045, 1e-9);
  ASSERT_TRUE(r.sharpe);
  EXPECT_NEAR(*r.sharpe, 4.287337436156596, 1e-9);
  EXPECT_EQ(r.round_trips, 2);
  EXPECT_EQ(r.wins, 1);
  EXPECT_EQ(r.losses, 1);
  ASSERT_TRUE(r.win_rate);
  EXPECT_DOUBLE_EQ(*r.win_rate, 0.5);
  EXPECT_NEAR(r.average_win, 94'700, 1e-6);   // 1,096,700 - 1,002,000
  EXPECT_NEAR(r.average_loss, 54'850, 1e-6);  // 1,002,000 - 947,150
  ASSERT_TRUE(r.profit_loss_ratio);
  EXPECT_NEAR(*r.profit_loss_ratio, 94'700.0 / 54'850.0, 1e-12);
  EXPECT_EQ(r.trades, 4);
  EXPECT_EQ(r.commission, 8'100);
  EXPECT_EQ(r.stamp_tax, 2'050);
  // (1,000,000 + 1,100,000 + 1,000,000 + 950,000) / mean of the four assets.
  EXPECT_NEAR(r.turnover, 4'050'000.0 / 10'050'000.0, 1e-12);
  ASSERT_TRUE(r.index_return);
  EXPECT_NEAR(*r.index_return, 0.02, 1e-12);  // 3060 / 3000 - 1
}

TEST(review, a_risk_free_rate_lowers_the_sharpe_ratio) {
  review_input in = scripted_period();
  in.risk_free = 0.03;
  EXPECT_NEAR(*review(in).sharpe, 4.212051464505848, 1e-9);
}

TEST(review, short_or_empty_stretches_leave_out_what_they_cannot_say) {
  review_input in;
  in.start_assets = 10'000'000;
  review_result r = review(in);
  EXPECT_EQ(r.days, 0);
  EXPECT_FALSE(r.annual_return);
  EXPECT_FALSE(r.volatility);
  EXPECT_FALSE(r.win_rate);
  EXPECT_FALSE(r.index_return);
  in.points = {{day(5), 10'100'000}};  // one return: no deviation yet
  r = review(in);
  EXPECT_NEAR(r.total_return, 0.01, 1e-12);
  EXPECT_FALSE(r.volatility);
  EXPECT_FALSE(r.sharpe);
  EXPECT_EQ(r.max_drawdown, 0);
}

TEST(review, sells_match_buys_first_in_first_out_and_shares_from_before_have_no_trip) {
  review_input in;
  in.start_assets = 10'000'000;
  in.points = {{day(5), 10'000'000}};
  in.trades = {
      trade(600000, 2, 300, 330'000, 0, 0),        // held from before the stretch: no trip
      trade(600000, 1, 100, 100'000, 0, 0),        // 100 at 10.00
      trade(600000, 1, 100, 120'000, 0, 0),        // 100 at 12.00
      trade(600000, 2, 150, 165'000, 0, 0),        // 150 at 11.00: 100 at 10 and 50 at 12 -> +100 - 50
      trade(600000, 2, 50, 50'000, 0, 0),          // 50 at 10.00 against the rest at 12 -> -100
  };
  const review_result r = review(in);
  EXPECT_EQ(r.round_trips, 2);
  EXPECT_EQ(r.wins, 1);
  EXPECT_NEAR(r.average_win, 5'000, 1e-6);   // 150 x 11 - (100 x 10 + 50 x 12) = 50 yuan
  EXPECT_NEAR(r.average_loss, 10'000, 1e-6); // 50 x (12 - 10) = 100 yuan
}

// With the broker's costs: the transfer fee is counted apart, the turnover
// is price x volume, and an odd lot sold below its minimum commission (its
// amount the size of a cash change below 0) loses what it cost and more.
TEST(review, the_transfer_fee_and_a_sale_that_costs_more_than_it_brings) {
  review_input in;
  in.start_assets = 10'000'000;
  in.points = {{day(5), 10'000'000}};
  // 10 shares at 3.00 bought for 3,000 + 500 + 0; sold at 3.00: 3,000 less
  // 500, 3 and 0 is 2,497; 1 share at 3.00 sold: 300 less 500: -200.
  in.trades = {
      review_trade{600000, 1, 11, 3'800, 500, 0, 0, 3'300},
      review_trade{600000, 2, 10, 2'497, 500, 3, 0, 3'000},
      review_trade{600000, 2, 1, 200, 500, 0, 0, 300},
      review_trade{600001, 1, 1000, 1'000'510, 500, 0, 10, 1'000'000},
  };
  const review_result r = review(in);
  EXPECT_EQ(r.commission, 2'000);
  EXPECT_EQ(r.transfer_fee, 10);
  EXPECT_EQ(r.stamp_tax, 3);
  ASSERT_EQ(r.round_trips, 2);
  EXPECT_EQ(r.losses, 2);
  // 3,800 / 11 a share bought; the odd share brought -200.
  EXPECT_NEAR(r.average_loss, ((10 * 3'800.0 / 11 - 2'497) + (3'800.0 / 11 + 200)) / 2, 1e-6);
  EXPECT_NEAR(r.turnover, (3'300.0 + 3'000 + 300 + 1'000'000) / 10'000'000, 1e-9);
}

// The desk's review line of a period whose largest drawdown runs from the
// starting capital, a peak without a date: it is named as the period's start.
TEST(review_lines, a_drawdown_from_the_starting_capital_names_the_start) {
  review_input in;
  in.start_assets = 10'000'000;
  in.start_date_key = 0;  // the curve's first point has no day before it
  in.points = {{day(5), 9'900'000}, {day(6), 9'950'000}};
  fake_host host;
  desk d(&host);
  desk::review_view v;
  v.first_day = day(5);
  v.last_day = day(6);
  v.figures = review(in);
  std::string drawdown;
  for (const std::string& l : d.review_lines(v, false))
    if (l.find("最大回撤") != std::string::npos) drawdown = l;
  EXPECT_NE(drawdown.find("(期初 至 2010-01-05)"), std::string::npos) << drawdown;
}

}  // namespace
