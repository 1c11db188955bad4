// End to end: a trading period's end played through at the fastest speed
// without a target: the forced sale runs once, the new period starts on a
// calendar day and the clock waits at 9:30:00 of its first day, with the
// finished period's review printed; a later period over the same replay
// days counts only its own trades, also after a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "database/account_settings.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(period_end_e2e, the_clock_waits_at_the_new_periods_open_and_a_later_period_counts_only_its_own_trades) {
  product_world world;
  account_settings start = default_account_settings(1);  // 2010-01-05 and 01-06
  start.period_days = 2;
  world.write_account(start);
  ASSERT_TRUE(world.start_server());

  const auto first = world.run(
      "login trader e2e-pass\ntrade\nseek 10:00\nbuy 600000 36.00 100\n"
      "speed max\nplay\nwait\nclock\ntrades\nquit\n");
  const std::string& out = first.out;
  EXPECT_EQ(count_of(out, utf8(u8"[强制卖出]")), 1u) << out;
  EXPECT_EQ(count_of(out, utf8(u8"—— 交易周期结束 ——")), 1u) << out;
  const std::size_t review = out.find(utf8(u8"交易周期回顾 2010-01-05 至 2010-01-06 (2 个交易日)"));
  ASSERT_NE(review, std::string::npos) << out;
  EXPECT_NE(out.find(utf8(u8"交易 2 笔  往返 1 次"), review), std::string::npos) << out;
  // It stopped by itself (wait returned), at the open of a calendar day,
  // after that day's start, and went no further.
  const std::vector<std::string> clock = lines_with(out, utf8(u8"已暂停 速度 最快"));
  ASSERT_FALSE(clock.empty()) << out;
  EXPECT_NE(clock.back().find("09:30:00"), std::string::npos) << clock.back();
  const std::vector<std::string> starts = lines_with(out, utf8(u8" 开盘 —— 交易周期剩余 1 个交易日"));
  ASSERT_EQ(starts.size(), 2u) << out;  // the period's first day, then the new period's
  EXPECT_EQ(count_of(out, utf8(u8" 收盘 ——")), 2u) << out;
  EXPECT_NE(out.find(utf8(u8" 没有成交")), std::string::npos) << out;  // the new period has none yet

  // A later period over the same two replay days, with no trade of its
  // own: the first period's buy and sale are history, not its trades.
  account_settings again = start;
  again.cash = again.available_cash = 9'990'000;
  world.write_account(again);
  // The later period starts afresh: the moment the first one's end wrote
  // (its successor's first day) is no moment of this one.
  std::filesystem::remove(world.program() + "data/moment_trader.db");
  const auto second = world.run("login trader e2e-pass\ntrade\ntrades\nspeed max\nplay\nwait\nquit\n");
  EXPECT_NE(second.out.find(utf8(u8"复盘日 2010-01-05 没有成交")), std::string::npos) << second.out;
  const std::size_t later = second.out.find(utf8(u8"交易周期回顾 2010-01-05 至 2010-01-06"));
  ASSERT_NE(later, std::string::npos) << second.out;
  EXPECT_NE(second.out.find(utf8(u8"交易 0 笔"), later), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(utf8(u8"佣金 0.00  过户费 0.00  印花税 0.00"), later), std::string::npos) << second.out;
  // After a restart the review of the period that ended says the same.
  const auto third = world.run("login trader e2e-pass\ntrade\nreview\nquit\n");
  const std::size_t restarted = third.out.find(utf8(u8"交易周期回顾 2010-01-05 至 2010-01-06"));
  ASSERT_NE(restarted, std::string::npos) << third.out;
  EXPECT_NE(third.out.find(utf8(u8"交易 0 笔"), restarted), std::string::npos) << third.out;
}

}  // namespace

namespace {

TEST(period_end_e2e, the_calendars_first_day_has_the_previous_close_of_the_bar_before_it_and_a_price_band) {
  // A period may start on any day of a calendar of 100 days or fewer, the
  // first one too; its replay shows the day as any other.
  product_world world;
  ASSERT_TRUE(world.start_server());
  const auto r = world.run("login trader e2e-pass\nreplay 2010-01-04\nseek 10:00\nquote 600000\nquit\n");
  const std::vector<std::string> last = lines_starting(r.out, utf8(u8"最新 "));
  ASSERT_EQ(last.size(), 1u) << r.out;
  const double price = number_after(last[0], utf8(u8"最新"));
  const double previous = number_after(last[0], utf8(u8"昨收"));
  EXPECT_GT(previous, 0.0) << last[0];
  EXPECT_LT(std::abs(price / previous - 1.0), 0.11) << last[0];  // a change, not the whole price
  const std::vector<std::string> band = lines_starting(r.out, utf8(u8"涨停 "));
  ASSERT_EQ(band.size(), 1u) << r.out;
  EXPECT_NEAR(number_after(band[0], utf8(u8"涨停")), previous * 1.1, 0.011) << band[0];
}

}  // namespace
