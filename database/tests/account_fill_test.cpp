// The money arithmetic of a fill and its effect on the account files:
// commission, stamp tax, cash, average prices, availability (T+1 and T+0).
#include "database/account/apply_fill.h"

#include "database/account/account_operations.h"
#include "database/tests/account_fixture.h"

namespace {

order_record filled(std::int32_t side, price3 price, std::int32_t volume, price3 limit = {}) {
  order_record o = make_order(600000, side, limit.is_zero() ? price : limit, volume);
  o.fill_price = price;
  o.filled_at = date_stamp::make(2008, 1, 2, 10, 0, 0);
  return o;
}

TEST(cash_delta, commission_and_stamp_tax_cases) {
  struct delta_case {
    const char* name;
    std::int32_t side;
    price3 price;
    std::int32_t volume;
    std::int32_t sell_only;
    std::int64_t delta, commission, stamp_tax;
  };
  const delta_case cases[] = {
      {"default buy of 1,000 at 10.00", ORDER_SIDE_BUY, yuan(10), 1000, 1, -1'002'000, 2000, 0},
      {"default sell of 1,000 at 10.00", ORDER_SIDE_SELL, yuan(10), 1000, 1, 997'000, 2000, 1000},
      {"buy paying stamp tax too", ORDER_SIDE_BUY, yuan(10), 1000, 0, -1'003'000, 2000, 1000},
      {"sell with stamp tax on both sides", ORDER_SIDE_SELL, yuan(10), 1000, 0, 997'000, 2000, 1000},
      {"99 cents pay no commission", ORDER_SIDE_BUY, yuan(0.99), 1, 1, -99, 0, 0},
      {"10,000 cents pay 20", ORDER_SIDE_BUY, yuan(100), 1, 1, -10'020, 20, 0},
      // 600.00 x 100,000 shares: 6,000,000,000 cents, beyond 32 bits.
      {"a value beyond 32 bits", ORDER_SIDE_SELL, yuan(600), 100'000, 1, 6'000'000'000 - 12'000'000 - 6'000'000,
       12'000'000, 6'000'000},
  };
  for (const delta_case& c : cases) {
    SCOPED_TRACE(c.name);
    account_settings s = default_account_settings(0);
    s.stamp_tax_sell_only = c.sell_only;
    order_record o = filled(c.side, c.price, c.volume);
    EXPECT_EQ(compute_cash_delta(&o, s), c.delta);
    EXPECT_EQ(+o.commission, +c.commission);
    EXPECT_EQ(+o.stamp_tax, +c.stamp_tax);
  }
}

TEST(order_value, is_limit_times_volume_in_64_bits) {
  EXPECT_EQ(order_value(make_order(600000, ORDER_SIDE_BUY, yuan(10.05), 300)), 301'500);
  EXPECT_EQ(order_value(make_order(600000, ORDER_SIDE_BUY, yuan(65535.99), 2'000'000'000)),
            std::int64_t(6'553'599) * 2'000'000'000);
}

class apply_fill_test : public account_test {};

TEST_F(apply_fill_test, a_buy_releases_its_reservation_charges_its_cost_and_records_the_trade) {
  database_module_state& m = the_module();
  // 1,000 at a 10.50 limit reserved 1,050,000 and its commission 2,100; the
  // fill at 10.00 costs 1,002,000.
  m.settings.available_cash = 10'000'000 - 1'052'100;
  apply_fill(filled(ORDER_SIDE_BUY, yuan(10), 1000, yuan(10.5)));
  EXPECT_EQ(+m.settings.cash, 10'000'000 - 1'002'000);
  EXPECT_EQ(+m.settings.available_cash, 10'000'000 - 1'002'000);
  EXPECT_EQ(+settings_on_disk().cash, +m.settings.cash);

  std::vector<trade_record> today, history;
  ASSERT_TRUE(m.store.read_today_trades(&today));
  ASSERT_TRUE(m.store.read_history(0, 0xffffffff, &history));
  ASSERT_EQ(today.size(), 1u);
  ASSERT_EQ(history.size(), 1u);
  for (const trade_record& t : {today[0], history[0]}) {
    EXPECT_EQ(+t.code, 600000);
    EXPECT_EQ(+t.side, ORDER_SIDE_BUY);
    EXPECT_EQ(t.fill_price, yuan(10));
    EXPECT_EQ(+t.volume, 1000);
    EXPECT_EQ(+t.amount, 1'002'000);
    EXPECT_EQ(+t.commission, 2000);
    EXPECT_EQ(+t.stamp_tax, 0);
    EXPECT_EQ(+t.trade_date, local_date_key());
    EXPECT_EQ(t.filled_at, date_stamp::make(2008, 1, 2, 10, 0, 0));
  }
  const auto positions = positions_on_disk();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].avg_price, yuan(10));
  EXPECT_EQ(+positions[0].total_volume, 1000);
}

TEST_F(apply_fill_test, average_prices_of_a_second_buy_truncate) {
  struct average_case {
    price3 held, bought;
    price3 average;
  };
  const average_case cases[] = {
      {yuan(11), yuan(10), yuan(10.5)},
      {yuan(10), yuan(10.01), yuan(10)},  // 10.005 truncated
      {yuan(60000), yuan(60000.01), yuan(60000)},  // products beyond 32 bits
  };
  for (const average_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.average.in_cents()));
    the_module().store.write_positions({position_record{600000, c.held, 100, 100}});
    apply_fill(filled(ORDER_SIDE_BUY, c.bought, 100));
    const auto positions = positions_on_disk();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].avg_price, c.average);
    EXPECT_EQ(+positions[0].total_volume, 200);
  }
}

TEST_F(apply_fill_test, shares_bought_today_become_sellable_per_the_settlement_rule) {
  database_module_state& m = the_module();
  for (std::uint8_t t_plus_one : {std::uint8_t(1), std::uint8_t(0)}) {
    SCOPED_TRACE(int(t_plus_one));
    m.settings = default_account_settings(0);
    m.settings.t_plus_one = t_plus_one;
    m.t_plus_one_in_force = t_plus_one == 1;
    m.store.write_settings(m.settings);
    m.store.write_positions({position_record{600000, yuan(10), 300, 300}});
    m.store.write_today_trades({});
    apply_fill(filled(ORDER_SIDE_BUY, yuan(10), 200));  // onto a position held from before
    order_record other = filled(ORDER_SIDE_BUY, yuan(5), 100);
    other.code = 600001;  // a new position
    apply_fill(other);
    int count = 0;
    position_record* positions = account_ops::get_positions(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(+positions[0].total_volume, 500);
    EXPECT_EQ(+positions[0].available_volume, t_plus_one ? 300 : 500);
    EXPECT_EQ(+positions[1].total_volume, 100);
    EXPECT_EQ(+positions[1].available_volume, t_plus_one ? 0 : 100);
    std::free(positions);

    // 15:00 empties today's trades: everything is sellable on the next day.
    m.store.write_today_trades({});
    for (const position_record& p : positions_on_disk()) EXPECT_EQ(+p.available_volume, +p.total_volume);
  }
}

TEST_F(apply_fill_test, a_sell_reduces_the_position_and_removes_it_at_zero) {
  database_module_state& m = the_module();
  m.store.write_positions({position_record{600000, yuan(8), 1000, 1000}});
  apply_fill(filled(ORDER_SIDE_SELL, yuan(10), 400));
  EXPECT_EQ(+m.settings.cash, 10'000'000 + 400'000 - 800 - 400);
  EXPECT_EQ(+m.settings.available_cash, +m.settings.cash);
  auto positions = positions_on_disk();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(+positions[0].total_volume, 600);
  EXPECT_EQ(positions[0].avg_price, yuan(8));
  apply_fill(filled(ORDER_SIDE_SELL, yuan(10), 600));
  EXPECT_TRUE(positions_on_disk().empty());
}

}  // namespace
