// End to end, the practice account cannot be gamed by ordinary sequences of
// commands: a day's start is processed once (also after a restart on an
// ex-rights day), buys hold back their fees, a day is never traded twice by
// re-entering trading mode or restarting, indexes cannot be traded, the
// sellable volume never goes below zero, and a cancellation that takes
// several orders says so and asks first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "database/account_moment.h"
#include "database/account_settings.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// A world whose account starts its period on calendar day `start_day`
// (0 = 2010-01-04; 5 = 2010-01-11, the ex-rights day of 600000).
class account_world {
 public:
  explicit account_world(int start_day, int period_days = 3, std::int64_t cash = 10'000'000) {
    account_settings start = default_account_settings(start_day);
    start.period_days = period_days;
    start.cash = start.available_cash = cash;
    world.write_account(start);
    started = world.start_server();
  }
  test_support::process_result run(const std::string& commands) {
    auto r = world.run("login trader e2e-pass\n" + commands + "quit\n");
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r;
  }
  account_settings settings() {
    account_settings s{};
    const std::string bytes = world.dir().read("program/data/setting_trader.db");
    EXPECT_EQ(bytes.size(), sizeof s);
    if (bytes.size() == sizeof s) std::memcpy(&s, bytes.data(), sizeof s);
    return s;
  }
  product_world world;
  bool started = false;
};

std::size_t count(const std::string& out, const char8_t* part) { return lines_with(out, utf8(part)).size(); }

TEST(account_integrity_e2e, the_day_start_runs_once_also_after_a_restart_on_an_ex_rights_day) {
  account_world a(5);
  ASSERT_TRUE(a.started);
  // Bought at 9:30 on the ex-rights day, after the day's start: the shares
  // were not held at the previous close and stay.
  auto r = a.run("trade\nbuy 600000 18.00 100\nseek 09:35\npositions\nassets\n");
  EXPECT_EQ(count(r.out, u8"交易模式: 2010-01-11"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"除权出息日"), 0u) << r.out;
  EXPECT_EQ(count(r.out, u8"数量 100 "), 1u) << r.out;
  const std::int64_t cash = a.settings().cash;
  EXPECT_LT(cash, 10'000'000);

  // A restart on the same day: no second day start, no sale.
  r = a.run("trade\npositions\n");
  EXPECT_EQ(count(r.out, u8"除权出息日"), 0u) << r.out;
  EXPECT_EQ(count(r.out, u8"数量 100 "), 1u) << r.out;
  EXPECT_EQ(a.settings().cash, cash);
}

TEST(account_integrity_e2e, a_buy_needs_cash_for_its_fees_and_a_fill_never_leaves_the_cash_short) {
  account_world a(1, 3, 1'080'000);
  ASSERT_TRUE(a.started);
  // 300 at 36.00 is the whole 10,800.00: with the commission it is too much.
  auto r = a.run("trade\nbuy 600000 36.00 300\norders\nbuy 600000 36.00 200\nseek 10:00\nassets\n");
  EXPECT_EQ(count(r.out, u8"可用资金不足"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"最多可买 200 股"), 1u) << r.out;  // whole lots of 100
  EXPECT_EQ(count(r.out, u8"没有未成交的委托"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"委托已提交: 买入"), 1u) << r.out;
  const account_settings s = a.settings();
  EXPECT_GT(s.cash, 0);  // the fill's cost came out of the cash, fees included
  EXPECT_EQ(s.cash, s.available_cash);
}

TEST(account_integrity_e2e, leaving_and_re_entering_trading_or_restarting_never_rewinds_the_day) {
  account_world a(1);
  ASSERT_TRUE(a.started);
  auto r = a.run("trade\nseek 10:30\nreplay 2010-01-05\ntrade\nseek 10:00\n");
  const auto entries = lines_with(r.out, utf8(u8"交易模式: 2010-01-05"));
  EXPECT_EQ(entries.size(), 2u) << r.out;
  // Back in trading mode the day goes on from 10:30, and it cannot go back.
  EXPECT_EQ(count(r.out, u8"复盘时间 2010-01-05 10:30:00 已暂停 速度 1x 交易模式"), 2u) << r.out;
  EXPECT_EQ(count(r.out, u8"交易模式下不能回到更早的时间"), 1u) << r.out;

  account_moment m{};
  const std::string bytes = a.world.dir().read("program/data/moment_trader.db");
  ASSERT_EQ(bytes.size(), sizeof m);
  std::memcpy(&m, bytes.data(), sizeof m);
  EXPECT_EQ(m.moment, date_stamp::make(2010, 1, 5, 10, 30, 0));
  EXPECT_EQ(+m.day_start_index, 1);

  r = a.run("trade\n");
  EXPECT_EQ(count(r.out, u8"复盘时间 2010-01-05 10:30:00 已暂停 速度 1x 交易模式"), 1u) << r.out;
}

TEST(account_integrity_e2e, an_index_cannot_be_traded) {
  account_world a(1);
  ASSERT_TRUE(a.started);
  auto r = a.run("trade\nbuy 999999 4000.00 1\nseek 10:00\norders\npositions\n");
  EXPECT_EQ(count(r.out, u8"是指数, 不能买卖"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"没有持仓"), 1u) << r.out;
  EXPECT_EQ(a.settings().cash, 10'000'000);
}

TEST(account_integrity_e2e, a_t_plus_one_change_applies_from_the_next_day_and_sellable_never_goes_negative) {
  account_world a(1);
  ASSERT_TRUE(a.started);
  // The switch goes to T+0 for the next day; there, shares are bought, sold
  // and bought again, and T+1 is asked for during the day.
  auto r = a.run(
      "trade\nset t1 0\nspeed max\nplay 15:00\nwait\nspeed 1\n"
      "buy 600000 36.00 100\nseek 09:40\n"
      "sell 600000 31.00 100\nseek 09:50\n"
      "buy 600000 36.00 100\nseek 10:00\n"
      "set t1 1\npositions\n"
      "speed max\nplay 15:00\nwait\npositions\n");
  EXPECT_EQ(count(r.out, u8"从下一个交易日起生效"), 2u) << r.out;
  EXPECT_EQ(count(r.out, u8"委托已提交: 卖出 600000"), 1u) << r.out;
  const auto held = lines_with(r.out, utf8(u8"  600000 "));
  ASSERT_EQ(held.size(), 2u) << r.out;
  EXPECT_NE(held[0].find(utf8(u8"数量 100 可卖 100 ")), std::string::npos) << held[0];  // still T+0 today
  EXPECT_NE(held[1].find(utf8(u8"数量 100 可卖 100 ")), std::string::npos) << held[1];  // the next day
  EXPECT_EQ(count(r.out, u8"可卖 -"), 0u) << r.out;
}

TEST(account_integrity_e2e, one_of_two_orders_of_one_second_is_cancelled_alone_and_all_go_as_one_change) {
  account_world a(1);
  ASSERT_TRUE(a.started);
  // The clock stands: both orders are of the same replay second.
  auto r = a.run(
      "trade\nbuy 600000 31.00 100\nbuy 600000 31.01 100\n"
      "cancel 1\norders\ncancel 1\n");
  EXPECT_EQ(count(r.out, u8"笔将一起撤销"), 0u) << r.out;
  EXPECT_EQ(count(r.out, u8"已撤单: 买入 600000 昀野纺织 100 股 @ 31.00"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"已撤单: 买入 600000 昀野纺织 100 股 @ 31.01"), 0u) << r.out;
  EXPECT_EQ(count(r.out, u8"今日委托 2 笔, 未成交 1 笔"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"1. 买入 600000 昀野纺织 100 股 @ 31.00 委托于 "), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"第 1 笔委托已撤单, 不能撤单"), 1u) << r.out;
  // The other keeps its reservation: 3,101.00 and the commission rounded
  // up (6.202 -> 6.21).
  account_settings s = a.settings();
  EXPECT_EQ(s.cash - s.available_cash, 310'100 + 621);
  EXPECT_EQ(a.world.dir().read("program/data/oders_trader.db").size(), 42u);

  r = a.run("trade\nbuy 600000 31.02 100\ncancel all\nno\ncancel all\nyes\norders\n");
  EXPECT_EQ(count(r.out, u8"撤销全部 2 笔未成交的委托"), 2u) << r.out;
  EXPECT_EQ(count(r.out, u8"未撤单"), 1u) << r.out;
  EXPECT_EQ(count(r.out, u8"已撤单: 买入 600000"), 2u) << r.out;
  EXPECT_EQ(count(r.out, u8"没有未成交的委托"), 1u) << r.out;
  s = a.settings();
  EXPECT_EQ(s.available_cash, s.cash);
  EXPECT_EQ(a.world.dir().read("program/data/oders_trader.db").size(), 0u);
}

}  // namespace
