// A broker's costs on the account: the minimum commission and the transfer
// fee charged at fills, held back at placement, the stamp tax and transfer
// fee by the replayed date, the fees file beside the history and its check
// on restore, and the costs' setting (refused while orders are pending,
// turned off by a reset).
#include <filesystem>
#include <fstream>

#include "database/account/account_check.h"
#include "database/account/account_operations.h"
#include "database/account/apply_fill.h"
#include "database/account/forced_sales.h"
#include "database/account/order_book.h"
#include "database/module_state.h"
#include "database/tests/account_fixture.h"
#include "support/dated_fees.h"

namespace {

constexpr std::int32_t code_a = 600000;

order_record filled(std::int32_t side, price3 price, std::int32_t volume, date_stamp at) {
  order_record o = make_order(code_a, side, price, volume);
  o.fill_price = price;
  o.filled_at = at;
  o.placed_at = at;
  return o;
}

TEST(broker_costs, fills_across_the_minimum_and_both_sides_of_the_transfer_fee) {
  struct fill_case {
    const char* name;
    std::int32_t side;
    price3 price;
    std::int32_t volume;
    std::int64_t delta, commission, stamp_tax, transfer_fee;
  };
  // Commission 5/10000 with a 5.00 minimum, transfer fee 100/10,000,000,
  // stamp tax 10/10000 on sales only.
  const fill_case cases[] = {
      {"buy below the minimum", ORDER_SIDE_BUY, yuan(10), 100, -(100'000 + 500 + 1), 500, 0, 1},
      {"buy at the minimum", ORDER_SIDE_BUY, yuan(10), 1000, -(1'000'000 + 500 + 10), 500, 0, 10},
      {"buy above the minimum", ORDER_SIDE_BUY, yuan(10), 2000, -(2'000'000 + 1000 + 20), 1000, 0, 20},
      {"sell below the minimum", ORDER_SIDE_SELL, yuan(10), 100, 100'000 - 500 - 100 - 1, 500, 100, 1},
      {"sell above the minimum", ORDER_SIDE_SELL, yuan(10), 2000, 2'000'000 - 1000 - 2000 - 20, 1000, 2000, 20},
      {"transfer fee truncated to the cent", ORDER_SIDE_BUY, yuan(9.99), 100, -(99'900 + 500 + 0), 500, 0, 0},
  };
  account_settings s = default_account_settings(0);
  s.commission_rate = 5;
  const cost_settings costs{500, 100, 0};
  for (const fill_case& c : cases) {
    SCOPED_TRACE(c.name);
    order_record o = filled(c.side, c.price, c.volume, date_stamp::make(2008, 1, 2, 10, 0, 0));
    std::int64_t fee = -1;
    EXPECT_EQ(compute_cash_delta(&o, s, costs, &fee), c.delta);
    EXPECT_EQ(+o.commission, c.commission);
    EXPECT_EQ(+o.stamp_tax, c.stamp_tax);
    EXPECT_EQ(fee, c.transfer_fee);
    // What a buy holds back covers what its fill at the limit costs.
    if (c.side == ORDER_SIDE_BUY) {
      EXPECT_GE(buy_reservation_of(o, s, costs), -c.delta);
    }
  }
}

TEST(broker_costs, everything_off_keeps_the_plain_arithmetic) {
  const account_settings s = default_account_settings(0);
  order_record big = filled(ORDER_SIDE_BUY, yuan(10), 1000, date_stamp::make(2008, 1, 2, 10, 0, 0));
  std::int64_t fee = -1;
  EXPECT_EQ(compute_cash_delta(&big, s, no_broker_costs, &fee), -1'002'000);
  EXPECT_EQ(fee, 0);
  EXPECT_EQ(buy_reservation_of(big, s, no_broker_costs), 1'002'000);
  order_record small = filled(ORDER_SIDE_BUY, yuan(0.99), 1, date_stamp::make(2008, 1, 2, 10, 0, 0));
  EXPECT_EQ(compute_cash_delta(&small, s, no_broker_costs, &fee), -99);
  EXPECT_EQ(+small.commission, 0);
}

TEST(dated_fees, each_change_is_in_force_from_its_day_and_not_the_day_before) {
  int count = 0;
  const dated_fee_row* rows = dated_fee_rows(&count);
  ASSERT_GE(count, 2);
  for (int i = 1; i < count; ++i) {
    SCOPED_TRACE(rows[i].from);
    ASSERT_LT(rows[i - 1].from, rows[i].from);  // oldest first
    const dated_fee_row& before = dated_fees_on(rows[i].from - 1);
    const dated_fee_row& on = dated_fees_on(rows[i].from);
    EXPECT_EQ(&before, &rows[i - 1]);
    EXPECT_EQ(&on, &rows[i]);
  }
}

TEST(dated_fees, a_fill_pays_the_stamp_tax_and_transfer_fee_of_its_date) {
  struct dated_case {
    const char* name;
    std::int32_t side;
    date_stamp at;
    std::int64_t stamp_tax, transfer_fee;
  };
  // 1,000 at 10.00: an amount of 1,000,000 cents.
  const dated_case cases[] = {
      {"2008-09-18 buy: both sides 0.1%", ORDER_SIDE_BUY, date_stamp::make(2008, 9, 18, 10, 0, 0), 1000, 0},
      {"2008-09-19 buy: sellers only", ORDER_SIDE_BUY, date_stamp::make(2008, 9, 19, 10, 0, 0), 0, 0},
      {"2008-04-23 sell: 0.3%", ORDER_SIDE_SELL, date_stamp::make(2008, 4, 23, 10, 0, 0), 3000, 0},
      {"2008-04-24 sell: 0.1%", ORDER_SIDE_SELL, date_stamp::make(2008, 4, 24, 10, 0, 0), 1000, 0},
      {"2015-07-31 buy: no transfer fee", ORDER_SIDE_BUY, date_stamp::make(2015, 7, 31, 10, 0, 0), 0, 0},
      {"2015-08-03 buy: 0.02 per mille", ORDER_SIDE_BUY, date_stamp::make(2015, 8, 3, 10, 0, 0), 0, 20},
      {"2022-04-28 sell", ORDER_SIDE_SELL, date_stamp::make(2022, 4, 28, 10, 0, 0), 1000, 20},
      {"2022-04-29 sell: transfer fee halved", ORDER_SIDE_SELL, date_stamp::make(2022, 4, 29, 10, 0, 0), 1000, 10},
      {"2023-08-25 sell", ORDER_SIDE_SELL, date_stamp::make(2023, 8, 25, 10, 0, 0), 1000, 10},
      {"2023-08-28 sell: stamp tax halved", ORDER_SIDE_SELL, date_stamp::make(2023, 8, 28, 10, 0, 0), 500, 10},
  };
  account_settings s = default_account_settings(0);
  s.stamp_tax_rate = 77;  // the user's own rates give way to the table
  s.stamp_tax_sell_only = 0;
  const cost_settings costs{0, 999, 1};
  for (const dated_case& c : cases) {
    SCOPED_TRACE(c.name);
    order_record o = filled(c.side, yuan(10), 1000, c.at);
    std::int64_t fee = -1;
    compute_cash_delta(&o, s, costs, &fee);
    EXPECT_EQ(+o.stamp_tax, c.stamp_tax);
    EXPECT_EQ(fee, c.transfer_fee);
    EXPECT_EQ(+o.commission, 2000);
  }
}

class broker_costs_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    trade_every_day(code_a, yuan(10));
    replay_at(10, 1805);
  }
  bool place(order_record* o) { return submit_order(o, ORDER_ACTION_PLACE); }
  std::vector<trade_record> history() {
    std::vector<trade_record> trades;
    the_module().store.read_history(0, 0xFFFFFFFFu, &trades);
    return trades;
  }
  std::vector<std::int32_t> fees() {
    std::vector<std::int32_t> out;
    the_module().store.read_history_fees(&out);
    return out;
  }
  std::string damaged_file() {
    const account_check_result r =
        check_account_files(the_module().store, "alice", the_module().calendar.days, nullptr, false);
    return r.damaged.empty() ? std::string() : r.damaged.front().file + ": " + r.damaged.front().reason;
  }
};

TEST_F(broker_costs_test, a_buy_is_refused_when_the_minimum_takes_it_past_the_cash) {
  database_module_state& m = the_module();
  m.costs = cost_settings{500, 100, 0};
  m.settings.cash = m.settings.available_cash = 100'500;  // the value and the default commission, not the minimum
  order_record o = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  EXPECT_FALSE(place(&o));
  take_messages();
  m.settings.cash = m.settings.available_cash = 100'501;  // value, minimum, transfer fee
  ASSERT_TRUE(place(&o));
  EXPECT_EQ(+m.settings.available_cash, 0);
}

TEST_F(broker_costs_test, an_odd_lot_below_the_minimum_sells_only_when_the_cash_covers_the_difference) {
  database_module_state& m = the_module();
  m.costs = cost_settings{20'000, 0, 0};  // 200.00 yuan, above the lot's 100.00
  m.store.write_costs(m.costs);
  m.store.write_positions({position_record{code_a, yuan(10), 10, 10}});
  // 10 at 10.00: 10,000 brings in 10,000 - 20,000 - 10 of stamp tax.
  m.settings.cash = m.settings.available_cash = 10'009;
  order_record o = make_order(code_a, ORDER_SIDE_SELL, yuan(10), 10);
  EXPECT_FALSE(place(&o));
  EXPECT_EQ(take_messages(), std::vector<std::string>{"database: 挂单失败: 卖出金额不足最低佣金, 差额超过可用资金"});
  m.settings.cash = m.settings.available_cash = 10'010;
  ASSERT_TRUE(place(&o));
  EXPECT_EQ(+m.settings.available_cash, 0);  // the difference is held back from buys
  EXPECT_EQ(+settings_on_disk().available_cash, 0);
  EXPECT_TRUE(damaged_file().empty()) << damaged_file();  // the restore counts the sale's hold too
  ASSERT_TRUE(submit_order(&o, ORDER_ACTION_CANCEL));
  EXPECT_EQ(+m.settings.available_cash, 10'010);
}

TEST_F(broker_costs_test, a_forced_sale_is_charged_at_most_its_proceeds_and_the_cash) {
  database_module_state& m = the_module();
  m.costs = cost_settings{20'000, 100, 0};
  m.store.write_positions({position_record{code_a, yuan(10), 10, 10}});
  m.settings.cash = m.settings.available_cash = 3'000;
  ASSERT_TRUE(liquidate_position(code_a));
  EXPECT_EQ(+m.settings.cash, 0);
  const std::vector<trade_record> trades = history();
  ASSERT_EQ(trades.size(), 1u);
  const std::vector<std::int32_t> f = fees();
  ASSERT_EQ(f.size(), 1u);
  // 10,000 of proceeds and 3,000 of cash: 13,000 charged at most.
  EXPECT_EQ(std::int64_t(trades[0].commission) + trades[0].stamp_tax + f[0], 13'000);
  EXPECT_EQ(+trades[0].amount, 3'000);
}

TEST_F(broker_costs_test, the_fees_file_follows_the_history_and_is_checked_against_it) {
  database_module_state& m = the_module();
  m.store.write_settings(m.settings);
  // Two trades of an account that paid no transfer fee: no fees file.
  trade_record t{};
  t.code = code_a;
  t.side = ORDER_SIDE_BUY;
  t.fill_price = yuan(10);
  t.volume = 100;
  t.amount = 100'000;
  t.trade_date = make_date_key(2026, 1, 5);
  ASSERT_TRUE(m.store.append_history(t));
  ASSERT_TRUE(m.store.append_history(t));
  const std::string fees_path = m.store.file_path("fees");
  EXPECT_FALSE(std::filesystem::exists(fees_path));
  EXPECT_EQ(fees(), (std::vector<std::int32_t>{0, 0}));
  EXPECT_TRUE(damaged_file().empty()) << damaged_file();
  // The first fee creates the file with a 0 for each earlier trade.
  t.trade_date = make_date_key(2026, 1, 6);
  ASSERT_TRUE(m.store.append_history(t, 7));
  EXPECT_EQ(fees(), (std::vector<std::int32_t>{0, 0, 7}));
  EXPECT_EQ(std::filesystem::file_size(fees_path), 3 * sizeof(fee_record));
  // A deletion of the history takes the fees of its records.
  ASSERT_TRUE(account_ops::delete_trade_history(make_date_key(2026, 1, 5), make_date_key(2026, 1, 5)));
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(fees(), (std::vector<std::int32_t>{7}));
  EXPECT_TRUE(damaged_file().empty()) << damaged_file();
  // A fees file of another count is refused by name.
  {
    std::ofstream grow(fees_path, std::ios::binary | std::ios::app);
    grow.write("\0\0\0\0", 4);
  }
  EXPECT_EQ(damaged_file(), "fees_alice.db: 过户费记录 2 条, 成交历史 1 条 (与其他账户文件不符)");
}

TEST_F(broker_costs_test, costs_do_not_change_while_orders_are_pending_and_a_reset_turns_them_off) {
  database_module_state& m = the_module();
  m.store.write_settings(m.settings);
  ASSERT_TRUE(account_ops::set_cost_settings(&broker_costs));
  cost_settings now{};
  ASSERT_EQ(account_ops::get_cost_settings(&now), 1);
  EXPECT_EQ(+now.min_commission, 500);
  EXPECT_EQ(+now.transfer_fee_rate, 100);
  EXPECT_EQ(+now.fees_by_date, 1);
  cost_settings stored{};
  ASSERT_TRUE(m.store.read_costs(&stored));
  EXPECT_EQ(+stored.min_commission, 500);
  const cost_settings too_high{100'001, 0, 0};
  EXPECT_FALSE(account_ops::set_cost_settings(&too_high));
  order_record o = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  ASSERT_TRUE(place(&o));
  EXPECT_FALSE(account_ops::set_cost_settings(&no_broker_costs));
  EXPECT_EQ(+m.costs.min_commission, 500);
  account_ops::reset_account();
  EXPECT_EQ(+m.costs.min_commission, 0);
  ASSERT_TRUE(m.store.read_costs(&stored));
  EXPECT_EQ(+stored.min_commission, 0);
  EXPECT_EQ(+stored.fees_by_date, 0);
}

TEST_F(broker_costs_test, a_damaged_costs_file_is_refused_by_name) {
  the_module().store.write_settings(the_module().settings);
  const cost_settings bad{0, 0, 2};
  ASSERT_TRUE(the_module().store.write_costs(bad));
  EXPECT_EQ(damaged_file(), "costs_alice.db: 按日期收费开关 2 超出范围");
  std::filesystem::resize_file(the_module().store.file_path("costs"), 5);
  EXPECT_EQ(damaged_file(), "costs_alice.db: 长度 5 字节不是一条 9 字节的记录");
}

}  // namespace
