// End to end in trading mode: a period of three replay days on the
// generated market, with a buy that fills, the T+1 refusal of a same-day
// sell, the next day's sell, the fund curve at each day end and the new
// random period at the end; the account files afterwards hold what the
// screen showed, and quitting in trading mode ends the program cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "database/account_settings.h"
#include "database/fund_point.h"
#include "database/trade_record.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

std::int64_t cents_after(const std::string& line, const std::string& label) {
  return std::llround(number_after(line, label) * 100);
}

template <typename T>
std::vector<T> records_of(const std::string& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

TEST(trading_e2e, a_period_of_three_days_with_a_buy_the_t_plus_one_refusal_a_sell_and_a_new_period) {
  product_world world;
  // The account starts its period on calendar day 1 (2010-01-05), so that
  // the script knows its days; everything else is the default account.
  const account_settings start = default_account_settings(1);
  world.write_account(start);
  ASSERT_TRUE(world.start_server());
  const auto r = world.run(
      "login trader e2e-pass\n"
      "trade\n"
      "seek 10:00\n"
      "buy 600000 36.00 100\n"    // a limit every trade is below: it fills at the best ask
      "seek 10:30\n"
      "orders\n"
      "positions\n"
      "history\n"
      "sell 600000 31.00 100\n"   // bought today: T+1 refuses it
      "speed max\n"
      "play 15:00\n"
      "wait\n"
      "positions\n"
      "sell 600000 31.00 100\n"   // a limit every trade is above: it fills at the best bid
      "seek 10:30\n"
      "positions\n"
      "history\n"
      "play 15:00\n"
      "wait\n"
      "play 15:00\n"
      "wait\n"
      "funds\n"
      "review\n"
      "assets\n"
      "quit\n");
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_with(r.out, utf8(u8"再见")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"交易模式: 2010-01-05 交易周期剩余 2 个交易日")).size(), 1u) << r.out;

  // The buy filled within the half hour, with the default commission.
  EXPECT_EQ(lines_with(r.out, utf8(u8"委托已提交: 买入 600000")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"没有未成交的委托")).size(), 1u) << r.out;
  const auto held = lines_with(r.out, utf8(u8"  600000 "));
  ASSERT_GE(held.size(), 2u) << r.out;
  EXPECT_NE(held[0].find(utf8(u8"数量 100 可卖 0 ")), std::string::npos) << held[0];
  const auto buys = lines_with(r.out, utf8(u8" 买入 600000 "));
  ASSERT_FALSE(buys.empty()) << r.out;
  const std::string buy = buys.back();  // the history line
  const std::int64_t buy_price = cents_after(buy, utf8(u8"股 @ "));
  const std::int64_t buy_amount = cents_after(buy, utf8(u8"金额 "));
  const std::int64_t buy_commission = cents_after(buy, utf8(u8"佣金 "));
  EXPECT_GT(buy_price, 0);
  EXPECT_LT(buy_price, 50000);
  EXPECT_EQ(buy_commission, buy_price * 100 * 20 / 10000) << buy;
  EXPECT_EQ(buy_amount, buy_price * 100 + buy_commission) << buy;
  EXPECT_EQ(cents_after(buy, utf8(u8"印花税 ")), 0);

  // The same-day sell is refused with its reason, before it reaches the
  // database (which would only say that it failed).
  const auto refused = lines_with(r.out, utf8(u8"委托未成功: 卖出 600000"));
  ASSERT_EQ(refused.size(), 1u) << r.out;
  EXPECT_NE(refused[0].find(utf8(u8"今日买入的股票下一交易日才能卖出 (T+1), 可卖 0 股")), std::string::npos) << refused[0];
  EXPECT_EQ(lines_with(r.out, utf8(u8"挂单失败")).size(), 0u) << r.out;

  // Each day end records a fund point; the first day's includes the
  // position, the period's last one is the cash after the period's end.
  const auto points = lines_with(r.out, utf8(u8"资金曲线第 "));
  ASSERT_EQ(points.size(), 3u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"—— 复盘日 2010-01-06 开盘 —— 交易周期剩余 1 个交易日")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"—— 复盘日 2010-01-07 开盘 —— 交易周期剩余 0 个交易日")).size(), 1u) << r.out;
  EXPECT_NE(held[1].find(utf8(u8"数量 100 可卖 100 ")), std::string::npos) << held[1];

  // The next day's sell filled, with commission and stamp tax.
  EXPECT_EQ(lines_with(r.out, utf8(u8"委托已提交: 卖出 600000")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"没有持仓")).size(), 1u) << r.out;
  const auto sells = lines_with(r.out, utf8(u8" 卖出 600000 "));
  ASSERT_FALSE(sells.empty());
  const std::string sell = sells.back();
  const std::int64_t sell_price = cents_after(sell, utf8(u8"股 @ "));
  const std::int64_t sell_value = sell_price * 100;
  const std::int64_t sell_commission = sell_value * 20 / 10000;
  const std::int64_t sell_tax = sell_value * 10 / 10000;
  EXPECT_EQ(cents_after(sell, utf8(u8"佣金 ")), sell_commission) << sell;
  EXPECT_EQ(cents_after(sell, utf8(u8"印花税 ")), sell_tax) << sell;
  EXPECT_EQ(cents_after(sell, utf8(u8"金额 ")), sell_value - sell_commission - sell_tax) << sell;

  // The period's end: a new random start, announced by the database.
  EXPECT_EQ(lines_with(r.out, utf8(u8"交易日结束,随机开始新的交易起点")).size(), 1u) << r.out;
  const auto starts = lines_with(r.out, utf8(u8" 开盘 ——"));
  ASSERT_EQ(starts.size(), 4u) << r.out;
  EXPECT_NE(starts[3].find(utf8(u8"交易周期剩余 2 个交易日")), std::string::npos) << starts[3];

  // The files hold what the screen showed.
  const auto curve = records_of<fund_point>(world.dir().read("program/data/moneyqx_trader.db"));
  ASSERT_EQ(curve.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(curve[i].total_assets, cents_after(points[i], utf8(u8"总资产 "))) << points[i];
  const auto history = records_of<trade_record>(world.dir().read("program/data/histrade_trader.db"));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(+history[0].side, 1);
  EXPECT_EQ(history[0].fill_price.in_cents(), buy_price);
  EXPECT_EQ(+history[0].commission, buy_commission);
  EXPECT_EQ(+history[0].amount, buy_amount);
  EXPECT_EQ(+history[1].side, 2);
  EXPECT_EQ(history[1].fill_price.in_cents(), sell_price);
  const auto settings = records_of<account_settings>(world.dir().read("program/data/setting_trader.db"));
  ASSERT_EQ(settings.size(), 1u);
  const auto totals = lines_with(r.out, utf8(u8"总资产 "));
  ASSERT_FALSE(totals.empty());
  EXPECT_EQ(+settings[0].cash, cents_after(totals.back(), utf8(u8"现金 ")));
  EXPECT_EQ(+settings[0].cash, curve[2].total_assets);  // nothing held at the period's end
  EXPECT_EQ(+settings[0].cash, 10'000'000 - buy_amount + cents_after(sell, utf8(u8"金额 ")));
  EXPECT_EQ(+settings[0].last_closed_day, 3);
  EXPECT_EQ(+settings[0].period_start_day, +settings[0].current_day);
  EXPECT_EQ(world.dir().read("program/data/stock_trader.db"), "");
  EXPECT_EQ(world.dir().read("program/data/oders_trader.db"), "");

  // The period's end shows its review, from the dated fund curve and the
  // trades: one round trip, its fees, the return of the period.
  const auto reviews = lines_with(r.out, utf8(u8"交易周期回顾 2010-01-05 至 2010-01-07 (3 个交易日)"));
  EXPECT_EQ(reviews.size(), 2u) << r.out;  // at the period's end and on "review"
  const auto trips = lines_with(r.out, utf8(u8"往返 1 次"));
  ASSERT_EQ(trips.size(), 2u) << r.out;
  EXPECT_NE(trips[0].find(utf8(u8"交易 2 笔")), std::string::npos) << trips[0];
  const std::int64_t fees = buy_commission + cents_after(sell, utf8(u8"佣金 "));
  const auto fee_lines = lines_with(r.out, utf8(u8"  佣金 "));
  ASSERT_FALSE(fee_lines.empty());
  EXPECT_EQ(cents_after(fee_lines.back(), utf8(u8"佣金 ")), fees) << fee_lines.back();
  const double period_return = double(curve[2].total_assets) / 10'000'000.0 - 1;
  const auto returns = lines_with(r.out, utf8(u8"  收益率 "));
  ASSERT_FALSE(returns.empty());
  EXPECT_NEAR(number_after(returns.back(), utf8(u8"收益率 ")), period_return * 100, 0.006) << returns.back();
  EXPECT_FALSE(lines_with(r.out, utf8(u8"同期上证指数 ")).empty());
  // The fund curve carries its replay dates, kept beside the account files.
  EXPECT_EQ(lines_with(r.out, utf8(u8"  1. 2010-01-05 ")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"  3. 2010-01-07 ")).size(), 1u) << r.out;
  EXPECT_EQ(world.dir().read("program/data/qxdates_trader.db").size(), 3u * 12u);
}

}  // namespace
