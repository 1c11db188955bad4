// What a buy holds back and how many shares the cash buys: the account and
// the front ends rely on both agreeing with what a fill charges.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/trade_costs.h"

namespace {

constexpr trade_rates default_rates{20, 10, 1};

TEST(trade_costs, a_buy_reserves_its_value_the_commission_rounded_up_and_the_stamp_tax_when_buys_pay_it) {
  struct row {
    std::int64_t value;
    trade_rates rates;
    std::int64_t reserved;
  };
  const row rows[] = {
      {1'000'000, default_rates, 1'002'000},          // 1,000 shares at 10.00: commission 2,000
      {99, default_rates, 100},                        // commission 0.198 cents rounds up to 1
      {10'000, default_rates, 10'020},                 // exact: no rounding
      {1'000'000, {20, 10, 0}, 1'003'000},             // both sides pay stamp tax: 1,000 more
      {1'000'000, {0, 10, 1}, 1'000'000},              // no commission, sells only pay tax
      {0, default_rates, 0},
  };
  for (const row& r : rows) EXPECT_EQ(buy_reservation(r.value, r.rates), r.reserved) << r.value;
}

TEST(trade_costs, the_reservation_covers_what_a_fill_at_the_limit_is_charged) {
  for (std::int64_t value = 1; value < 200'000; value += 37) {
    for (trade_rates rates : {default_rates, trade_rates{3, 10, 0}, trade_rates{10000, 10000, 0}}) {
      std::int64_t charged = value + charged_share(rates.commission_rate, value);
      if (rates.stamp_tax_sell_only != 1) charged += charged_share(rates.stamp_tax_rate, value);
      ASSERT_GE(buy_reservation(value, rates), charged) << value;
      ASSERT_LE(buy_reservation(value, rates) - charged, 1) << value;  // at most the commission's rounding
    }
  }
}

TEST(trade_costs, extreme_values_do_not_overflow) {
  // 2^31 shares at 65535.99 at the largest rates.
  const std::int64_t value = std::int64_t(6'553'599) * (std::int64_t(1) << 31);
  const trade_rates most{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 0};
  EXPECT_EQ(buy_reservation(value, most), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(buy_reservation(value, default_rates), value + (value * 20 + 9999) / 10000);
  EXPECT_EQ(charged_share(10000, std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
  const std::int64_t cash = std::numeric_limits<std::int64_t>::max() / 4;  // below the clamp
  const std::int64_t most_shares = largest_buyable_volume(cash, 6'553'599, most, 100);
  EXPECT_GT(most_shares, 0);
  EXPECT_LE(buy_reservation(most_shares * 6'553'599, most), cash);
  EXPECT_GT(buy_reservation((most_shares + 100) * 6'553'599, most), cash);
}

TEST(trade_costs, the_largest_buyable_volume_is_the_last_lot_whose_reservation_fits) {
  struct row {
    std::int64_t cash, price;
    trade_rates rates;
    std::int64_t lot;
  };
  const row rows[] = {
      {10'000'000, 1706, default_rates, 100},  // 100,000.00 at 17.06
      {10'000'000, 1000, default_rates, 100},  // 10,000 shares would need 100,200.00
      {10'020'000, 1000, default_rates, 100},  // exactly 10,000 shares with their commission
      {10'000'000, 1000, {20, 10, 0}, 100},
      {99, 1, default_rates, 1},
      {1'000, 2'000, default_rates, 100},      // not one lot
      {10'000'000, 0, default_rates, 100},     // no price
  };
  for (const row& r : rows) {
    // The brute force: every lot while its reservation fits.
    std::int64_t expected = 0;
    if (r.price > 0)
      while (buy_reservation((expected + r.lot) * r.price, r.rates) <= r.cash) expected += r.lot;
    EXPECT_EQ(largest_buyable_volume(r.cash, r.price, r.rates, r.lot), expected) << r.cash << " @ " << r.price;
  }
  EXPECT_EQ(largest_buyable_volume(10'020'000, 1000, default_rates, 100), 10'000);
  EXPECT_EQ(largest_buyable_volume(10'000'000, 1000, default_rates, 100), 9'900);
}

}  // namespace

TEST(trade_costs, the_break_even_price_is_the_lowest_cent_whose_sale_brings_the_cost_back) {
  struct row {
    std::int64_t cost, shares;
    trade_rates rates;
    std::int64_t price;
  };
  const row rows[] = {
      // 1,000 shares bought at 33.74 with 67.48 commission: 3,380,748 cents.
      // A sale at P cents brings 1000P - 2P - P = 997P: 3391 (997 * 3390 =
      // 3,379,830 falls short, 997 * 3391 = 3,380,827 does not).
      {3'380'748, 1000, default_rates, 3391},
      // 100 shares costing 1,002.00: 100P - floor(0.2P) - floor(0.1P) >= 100200
      // first at 1005 (100500 - 201 - 100 = 100199 < 100200; 1006: 100600 - 201 - 100 = 100299).
      {100'200, 100, default_rates, 1006},
      {100'200, 100, {0, 0, 1}, 1002},  // no charges: the cost itself
      {0, 100, default_rates, 0},       // nothing left to win back
      {-500, 100, default_rates, 0},
      {100'200, 0, default_rates, -1},  // no shares
      {std::numeric_limits<std::int64_t>::max(), 100, default_rates, -1},  // past the highest price
  };
  for (const row& r : rows) {
    EXPECT_EQ(break_even_price(r.cost, r.shares, r.rates), r.price) << r.cost << " " << r.shares;
    if (r.price > 0) {
      EXPECT_GE(sale_proceeds(r.price * r.shares, r.rates), r.cost);
      EXPECT_LT(sale_proceeds((r.price - 1) * r.shares, r.rates), r.cost);
    }
  }
}

namespace {

TEST(trade_costs, the_minimum_commission_and_transfer_fee_count_in_what_a_buy_holds_and_a_sale_brings) {
  trade_rates broker{3, 10, 1};
  broker.min_commission = 500;
  broker.transfer_fee_rate = 100;
  struct row {
    std::int64_t value;
    std::int64_t reserved, proceeds;
  };
  const row rows[] = {
      {100'000, 100'000 + 500 + 1, 100'000 - 500 - 100 - 1},         // the rate gives 30: the minimum
      {1'666'667, 1'666'667 + 501 + 16, 1'666'667 - 500 - 1666 - 16},  // reserved rounded up past it
      {10'000'000, 10'000'000 + 3000 + 100, 10'000'000 - 3000 - 10'000 - 100},
      {300, 300 + 500, 300 - 500},  // an odd lot's sale costs more than it brings
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(buy_reservation(r.value, broker), r.reserved);
    EXPECT_EQ(sale_proceeds(r.value, broker), r.proceeds);
  }
  // 1,005.00 yuan of cash buys no 100 shares at 10.00 once the minimum is
  // paid; 1,005.01 does.
  EXPECT_EQ(largest_buyable_volume(100'500, 1000, broker, 100), 0);
  EXPECT_EQ(largest_buyable_volume(100'501, 1000, broker, 100), 100);
  // Break-even: the lowest price whose sale brings the cost back with the
  // minimum, the stamp tax and the transfer fee paid.
  const std::int64_t cost = 100'501;  // 100 at 10.00 bought with both
  const std::int64_t price = break_even_price(cost, 100, broker);
  EXPECT_GE(sale_proceeds(price * 100, broker), cost);
  EXPECT_LT(sale_proceeds((price - 1) * 100, broker), cost);
  // 10.11 brings 101,100 less 500, 101 and 1: 100,498, short; 10.12 brings 100,598.
  EXPECT_EQ(price, 1012);
}

}  // namespace
