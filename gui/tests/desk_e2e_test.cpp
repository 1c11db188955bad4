// End to end through the console over the desk: what happens while the
// replay runs is told as it happens (a fill before the next command's
// answer, a pause at the play target), refusals carry their reasons, and
// trades are found by their replay date.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>
#include <string>

#include "database/account_settings.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// The product on the generated market with the account's period starting
// on calendar day `start_day` (1 = 2010-01-05).
class desk_world {
 public:
  explicit desk_world(int start_day = 1) {
    const account_settings start = default_account_settings(start_day);
    world.write_account(start);
    started = world.start_server();
  }
  test_support::process_result run(const std::string& commands) {
    auto r = world.run("login trader e2e-pass\n" + commands + "quit\n");
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r;
  }
  product_world world;
  bool started = false;
};

// Where `part` (UTF-8) first appears in `text`; npos when it does not.
std::size_t at(const std::string& text, const char8_t* part) { return text.find(utf8(part)); }

TEST(desk_e2e, a_fill_is_announced_when_it_happens_and_a_play_target_pause_is_told) {
  desk_world d;
  ASSERT_TRUE(d.started);
  const auto r = d.run(
      "trade\n"
      "seek 10:00\n"
      "buy 600000 36.00 100\n"  // every trade is below the limit: it fills at once
      "seek 10:30\n"
      "orders\n"
      "speed max\n"
      "play 10:45\n"
      "wait\n");
  const auto fills = lines_with(r.out, utf8(u8"[成交] 买入 600000"));
  ASSERT_EQ(fills.size(), 1u) << r.out;
  EXPECT_NE(fills[0].find(utf8(u8" 100 股 @ ")), std::string::npos) << fills[0];
  EXPECT_NE(fills[0].find(" 2010-01-05 10:"), std::string::npos) << fills[0];
  // Told after the seek that let it fill, before the next command's answer.
  const std::size_t fill = at(r.out, u8"[成交] 买入 600000");
  EXPECT_LT(at(r.out, u8"> seek 10:30"), fill) << r.out;
  EXPECT_LT(fill, at(r.out, u8"> orders")) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"[强制卖出]")).size(), 0u) << r.out;
  // The pause at the target is told once, before the clock line of wait.
  const auto pauses = lines_with(r.out, utf8(u8"[复盘] 已到 10:45:00, 自动暂停"));
  EXPECT_EQ(pauses.size(), 1u) << r.out;
  EXPECT_LT(at(r.out, u8"[复盘] 已到 10:45:00"), at(r.out, u8"复盘时间 2010-01-05 10:45:00 已暂停")) << r.out;
}

// 600000 closed at 33.62 on 2010-01-04: on 2010-01-05 its band is
// 30.26-36.98 (10%, main board).
TEST(desk_e2e, an_order_the_exchange_or_the_account_would_refuse_is_refused_with_its_reason) {
  desk_world d;
  ASSERT_TRUE(d.started);
  const auto r = d.run(
      "trade\n"
      "quote 600000\n"
      "buy 600000 33.00 150\n"
      "buy 600000 36.99 100\n"
      "buy 600000 30.25 100\n"
      "buy 600000 33.555 100\n"
      "buy 600000 33.00 1000100\n"
      "sell 600000 31.00 100\n"
      "buy 600000 36.98 100\n"  // the up limit itself is accepted
      "seek 10:00\n"
      "sell 600000 31.00 100\n"
      "sell 600000 31.00 50\n"
      "ticket 600000 36.00\n"
      "orders\n");
  EXPECT_EQ(lines_starting(r.out, utf8(u8"涨停 36.98  跌停 30.26")).size(), 1u) << r.out;  // the quote
  EXPECT_EQ(lines_starting(r.out, utf8(u8"  涨停 36.98  跌停 30.26 (涨跌幅 10%)")).size(), 1u) << r.out;  // the ticket
  struct refusal {
    const char8_t* order;
    const char8_t* reason;
  };
  const refusal refusals[] = {
      {u8"买入 600000 昀野纺织 150 股 @ 33.00", u8"买入数量须为 100 股的整数倍"},
      {u8"买入 600000 昀野纺织 100 股 @ 36.99", u8"委托价格高于涨停价 36.98"},
      {u8"买入 600000 昀野纺织 100 股 @ 30.25", u8"委托价格低于跌停价 30.26"},
      {u8"买入 600000 昀野纺织 1000100 股 @ 33.00", u8"单笔委托不能超过 1000000 股"},
      {u8"卖出 600000 昀野纺织 100 股 @ 31.00", u8"没有 600000 昀野纺织 的持仓, 不能卖出"},
      {u8"卖出 600000 昀野纺织 100 股 @ 31.00", u8"今日买入的股票下一交易日才能卖出 (T+1), 可卖 0 股"},
      {u8"卖出 600000 昀野纺织 50 股 @ 31.00", u8"卖出数量须为 100 股的整数倍"},
  };
  for (const refusal& f : refusals) {
    const std::string line = utf8(u8"委托未成功: ") + utf8(f.order) + ": " + utf8(f.reason);
    EXPECT_EQ(lines_with(r.out, line).size(), 1u) << line << "\n" << r.out;
  }
  EXPECT_EQ(lines_with(r.out, utf8(u8"委托价格须为 0.01 元的整数倍: 33.555")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"委托已提交: 买入 600000 昀野纺织 100 股 @ 36.98")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"[成交] 买入 600000")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"持有 100 股, 可卖 0 股")).size(), 1u) << r.out;
  // Nothing refused reached the database: its bare refusal never shows.
  EXPECT_EQ(lines_with(r.out, utf8(u8"挂单失败")).size(), 0u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"没有未成交的委托")).size(), 1u) << r.out;
}

// The ticket's largest buyable volume is what placement accepts: that many
// are placed, 100 more are refused for cash with the amount needed.
TEST(desk_e2e, the_ticket_offers_the_largest_buyable_volume_in_lots_and_sell_all_sells_the_holding) {
  desk_world d;
  ASSERT_TRUE(d.started);
  auto r = d.run("trade\nticket 600000 36.00\n");
  const auto offers = lines_with(r.out, utf8(u8"最多可买 "));
  ASSERT_EQ(offers.size(), 1u) << r.out;
  const long largest = std::lround(number_after(offers[0], utf8(u8"最多可买 ")));
  ASSERT_GT(largest, 0) << offers[0];
  EXPECT_EQ(largest % 100, 0) << offers[0];
  EXPECT_LE(largest * 3600, 10'000'000);
  EXPECT_GT((largest + 100) * 3600 * 10020 / 10000, 10'000'000);
  r = d.run("trade\nbuy 600000 36.00 " + std::to_string(largest + 100) + "\nbuy 600000 36.00 " +
            std::to_string(largest) + "\nseek 10:00\nspeed max\nplay 15:00\nwait\nticket 600000 31.00\n"
            "sell 600000 31.00 all\nseek 10:00\npositions\n");
  const auto short_cash = lines_with(r.out, utf8(u8"可用资金不足: 这笔买入连同费用需要 "));
  ASSERT_EQ(short_cash.size(), 1u) << r.out;
  EXPECT_NE(short_cash[0].find(utf8(u8"最多可买 ") + std::to_string(largest) + utf8(u8" 股")), std::string::npos)
      << short_cash[0];
  EXPECT_EQ(lines_with(r.out, utf8(u8"委托已提交: 买入 600000 昀野纺织 ") + std::to_string(largest)).size(), 1u)
      << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"全部卖出: sell 600000 价格 all (") + std::to_string(largest) + utf8(u8" 股)"))
                .size(),
            1u)
      << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"委托已提交: 卖出 600000 昀野纺织 ") + std::to_string(largest)).size(), 1u)
      << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"[成交] 卖出 600000")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"没有持仓")).size(), 1u) << r.out;
}

// Trades are found by the replay day they were made on; the computer's
// date they were recorded under is shown as such and finds nothing.
TEST(desk_e2e, history_and_todays_trades_go_by_the_replay_date) {
  desk_world d;
  ASSERT_TRUE(d.started);
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  const auto r = d.run(std::string("trade\nseek 10:00\nbuy 600000 36.00 100\nseek 10:30\ntrades\n"
                                   "speed max\nplay 15:00\nwait\nspeed 1\ntrades\n"
                                   "sell 600000 31.00 100\nseek 10:00\ntrades\n"
                                   "history 2010-01-05\nhistory 2010-01-06\nhistory 2010-01-05 2010-01-06\n"
                                   "history 2010-01-07\nhistory ") +
                       today + "\n");
  // Each answer is the block after its echoed command.
  auto answer = [&](const std::string& command, std::size_t nth = 0) {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= nth; ++i) {
      from = r.out.find("> " + command + "\n", from);
      if (from == std::string::npos) return std::string();
      from += command.size() + 3;
    }
    const std::size_t to = r.out.find("> ", from);
    return r.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
  };
  auto trades_in = [](const std::string& block) {
    return lines_with(block, utf8(u8" 600000 昀野纺织 100 股 @ ")).size();
  };
  const std::string first_day = answer("trades", 0);
  EXPECT_EQ(trades_in(first_day), 1u) << first_day;
  EXPECT_NE(first_day.find(utf8(u8"  2010-01-05 10:00:")), std::string::npos) << first_day;
  // The computer's date is the history's detail, not the day's trades'.
  EXPECT_EQ(first_day.find(utf8(u8"电脑日期")), std::string::npos) << first_day;
  EXPECT_NE(answer("trades", 1).find(utf8(u8"复盘日 2010-01-06 没有成交")), std::string::npos) << r.out;
  const std::string second_day = answer("trades", 2);
  EXPECT_EQ(trades_in(second_day), 1u) << second_day;
  EXPECT_NE(second_day.find(utf8(u8" 卖出 600000")), std::string::npos) << second_day;
  EXPECT_EQ(trades_in(answer("history 2010-01-05")), 1u) << r.out;
  EXPECT_NE(answer("history 2010-01-05").find(utf8(u8" 买入 600000")), std::string::npos) << r.out;
  EXPECT_EQ(trades_in(answer("history 2010-01-06")), 1u) << r.out;
  EXPECT_NE(answer("history 2010-01-06").find(utf8(u8" 卖出 600000")), std::string::npos) << r.out;
  EXPECT_EQ(trades_in(answer("history 2010-01-05 2010-01-06")), 2u) << r.out;
  EXPECT_NE(answer("history 2010-01-07").find(utf8(u8"这段时间没有成交记录")), std::string::npos) << r.out;
  EXPECT_NE(answer(std::string("history ") + today).find(utf8(u8"这段时间没有成交记录")), std::string::npos) << r.out;
}

// The rows of a bar table (lines starting with two blanks and a date), by
// their time column.
std::map<std::string, std::string> rows_of(const std::string& block) {
  std::map<std::string, std::string> rows;
  for (const std::string& line : lines_starting(block, "  2010-")) rows[line.substr(2, 19)] = line;
  return rows;
}

std::string block_after(const std::string& out, const std::string& command, std::size_t nth = 0) {
  std::size_t from = 0;
  for (std::size_t i = 0; i <= nth; ++i) {
    from = out.find("> " + command + "\n", from);
    if (from == std::string::npos) return std::string();
    from += command.size() + 3;
  }
  const std::size_t to = out.find("> ", from);
  return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Indicators and averages start where the stock's bars start, whatever the
// window shows; today's bars read as the same bars read back a day later.
TEST(desk_e2e, charts_do_not_depend_on_the_window_and_today_reads_as_it_will_tomorrow) {
  desk_world d;
  ASSERT_TRUE(d.started);
  const auto r = d.run(
      "replay 2010-01-05\nseek 14:55\nbars 600000 5m 0 48\n"
      "replay 2010-01-14\nseek 11:00\n"
      "ind 600000 day 1 2\nind 600000 day 7 2\nbars 600000 day 1 2\nbars 600000 day 7 2\n"
      "ind 600000 5m 0 5\nind 600000 5m 3 5\nbars 600000 15m 0 4\nbars 600000 15m 2 4\n"
      "replay 2010-01-06\nbars 600000 5m 1 200\n");
  // The same last rows whatever the number of days shown.
  for (const auto& [small, large] : {std::pair{"ind 600000 day 1 2", "ind 600000 day 7 2"},
                                     std::pair{"bars 600000 day 1 2", "bars 600000 day 7 2"},
                                     std::pair{"ind 600000 5m 0 5", "ind 600000 5m 3 5"},
                                     std::pair{"bars 600000 15m 0 4", "bars 600000 15m 2 4"}}) {
    const auto a = rows_of(block_after(r.out, small)), b = rows_of(block_after(r.out, large));
    ASSERT_FALSE(a.empty()) << small << "\n" << r.out;
    EXPECT_EQ(a, b) << small << " / " << large;
  }
  // 2010-01-05 up to 14:55 as the day ran, and as read on 2010-01-06: the
  // same open, high, low, close and volume in every bar.
  const auto today = rows_of(block_after(r.out, "bars 600000 5m 0 48"));
  const auto later = rows_of(block_after(r.out, "bars 600000 5m 1 200"));
  ASSERT_EQ(today.size(), 47u) << r.out;  // 9:35 to 14:55
  for (const auto& [time, row] : today) {
    auto it = later.find(time);
    ASSERT_NE(it, later.end()) << time;
    const std::size_t prices_and_volume = 19 + 1 + 4 * 9 + 13;
    EXPECT_EQ(row.substr(2, prices_and_volume), it->second.substr(2, prices_and_volume)) << time;
  }
}

// Held at the close before 600000's ex-rights day (2010-01-11), the
// shares are sold at that day's start: told as a sale the account made.
TEST(desk_e2e, a_forced_sale_is_told_when_the_account_makes_it) {
  desk_world d(4);  // the period starts on 2010-01-08
  ASSERT_TRUE(d.started);
  const auto r = d.run("trade\nseek 10:00\nbuy 600000 36.00 100\nseek 10:30\nspeed max\nplay 15:00\nwait\npositions\n");
  EXPECT_EQ(lines_with(r.out, utf8(u8"[成交] 买入 600000")).size(), 1u) << r.out;
  const auto sales = lines_with(r.out, utf8(u8"[强制卖出] 卖出 600000 昀野纺织 100 股 @ "));
  ASSERT_EQ(sales.size(), 1u) << r.out;
  EXPECT_LT(r.out.find(utf8(u8"—— 复盘日 2010-01-11 开盘")), r.out.find(utf8(u8"[强制卖出]"))) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"没有持仓")).size(), 1u) << r.out;
}

}  // namespace
