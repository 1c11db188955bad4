// End to end, the console as a trader types at it, for the slips it had: a
// question answered with another command (which runs, not swallowed), the
// reasons of refused settings and times, help's order, the automatic pause
// at 15:00 told before the next day opens, an index's quote and ticket, a
// lot refusal without an odd lot, the day's trades without the computer's
// date, and a sign-in at the page told on the console.
#include <gtest/gtest.h>

#include <string>

#include "database/account_settings.h"
#include "gui/tests/live_product.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// Where `part` first appears in `text` at or after `from`; npos when not.
std::size_t at(const std::string& text, const char8_t* part, std::size_t from = 0) {
  return text.find(utf8(part), from);
}

TEST(console_slips_e2e, the_console_answers_each_slip_as_a_trader_needs) {
  product_world world;
  world.write_account(default_account_settings(1));  // the period starts on 2010-01-05
  ASSERT_TRUE(world.start_server());
  const auto r = world.run(
      "login trader e2e-pass\n"
      "help\n"
      "trade\n"
      "seek 10:00\n"
      "buy 600000 31.00 100\n"
      "buy 600000 31.01 100\n"
      "cancel all\n"             // asks before it cancels both
      "orders\n"                 // typed in answer to the question: runs as the command it is
      "set t1 2\n"
      "set commission -5\n"
      "play 16:00\n"
      "seek 9:61\n"
      "quote 999999\n"           // an index
      "ticket 999999\n"
      "buy 600000 36.00 100\n"   // fills at the best ask
      "seek 10:30\n"
      "sell 600000 31.00 50\n"   // 100 held, no odd lot
      "trades\n"
      "history\n"
      "speed max\n"
      "play 15:00\n"
      "wait\n"
      "quit\n");
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string& out = r.out;

  // help: quit among the commands, the order rules after them.
  const std::size_t quit_line = at(out, u8"  quit                           退出程序");
  ASSERT_NE(quit_line, std::string::npos) << out;
  EXPECT_LT(quit_line, at(out, u8"委托规则:")) << out;

  // The question answered with "orders": not cancelled, and the list shown.
  const std::size_t asked = at(out, u8"撤销全部 2 笔未成交的委托:");
  ASSERT_NE(asked, std::string::npos) << out;
  const std::size_t declined = at(out, u8"未撤单", asked);
  ASSERT_NE(declined, std::string::npos) << out;
  EXPECT_NE(at(out, u8"今日委托 2 笔, 未成交 2 笔:", declined), std::string::npos) << out;
  EXPECT_EQ(out.find(utf8(u8"已撤单:")), std::string::npos) << out;

  // A refused setting says why, and no notice of a change that was not made.
  EXPECT_EQ(out.find(utf8(u8"T+1/T+0 的修改从下一个交易日起生效")), std::string::npos) << out;
  EXPECT_NE(at(out, u8"t1 须为 0 (T+0) 或 1 (T+1): t1 2"), std::string::npos) << out;
  EXPECT_NE(at(out, u8"费率须为 0 到 10000 之间的整数 (万分之几): commission -5"), std::string::npos) << out;
  // A refused time says why, beside the usage.
  EXPECT_NE(at(out, u8"16:00 不在交易时段内 (9:30-11:30, 13:00-15:00)"), std::string::npos) << out;
  EXPECT_NE(at(out, u8"时间无效: 9:61"), std::string::npos) << out;

  // An index: no band, no book, no ticket.
  const std::size_t index_quote = at(out, u8"行情 999999");
  ASSERT_NE(index_quote, std::string::npos) << out;
  const std::string quote_text = out.substr(index_quote, at(out, u8"999999", index_quote + 10) - index_quote);
  EXPECT_NE(quote_text.find(utf8(u8"指数: 无涨跌停, 无买卖盘")), std::string::npos) << quote_text;
  EXPECT_EQ(quote_text.find(utf8(u8"涨停 ")), std::string::npos) << quote_text;
  EXPECT_EQ(quote_text.find(utf8(u8"卖一")), std::string::npos) << quote_text;
  EXPECT_NE(at(out, u8"是指数, 不能买卖"), std::string::npos) << out;
  EXPECT_EQ(out.find(utf8(u8"委托单 999999")), std::string::npos) << out;

  // The lot rule without an odd lot says no odd lot.
  EXPECT_NE(at(out, u8"卖出数量须为 100 股的整数倍\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(utf8(u8"零股 (0 股)")), std::string::npos) << out;

  // The day's trades without the computer's date; the history keeps it.
  const auto trade_lines = lines_with(out, utf8(u8" 股 @ 33.61 金额 "));
  ASSERT_EQ(trade_lines.size(), 2u) << out;  // trades, then history
  EXPECT_EQ(trade_lines[0].find(utf8(u8"电脑日期")), std::string::npos) << trade_lines[0];
  EXPECT_NE(trade_lines[1].find(utf8(u8"电脑日期")), std::string::npos) << trade_lines[1];

  // The pause at 15:00: after the day's close, before the next day opens,
  // and told once.
  const std::size_t closed = at(out, u8"—— 复盘日 2010-01-05 收盘 ——");
  const std::size_t paused = at(out, u8"[复盘] 已到 15:00:00, 自动暂停");
  const std::size_t opened = at(out, u8"—— 复盘日 2010-01-06 开盘");
  ASSERT_NE(closed, std::string::npos) << out;
  ASSERT_NE(paused, std::string::npos) << out;
  ASSERT_NE(opened, std::string::npos) << out;
  EXPECT_LT(closed, paused) << out;
  EXPECT_LT(paused, opened) << out;
  EXPECT_EQ(lines_with(out, utf8(u8"[复盘] 已到")).size(), 1u) << out;
}

TEST(console_slips_e2e, a_sign_in_at_the_page_is_told_on_the_console) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  desk_test::live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  desk_test::desk_page page(line.substr(line.find("http://")));
  EXPECT_FALSE(page.post("login", {{"user", "trader"}, {"password", "wrong-pass"}}).value("ok", true));
  EXPECT_TRUE(page.post("login", {{"user", "trader"}, {"password", "e2e-pass"}}).value("ok", false));
  EXPECT_FALSE(product.wait_for(utf8(u8"[浏览器桌面] 登录成功: trader")).empty()) << product.output();
  EXPECT_TRUE(page.post("logout").value("ok", false));
  EXPECT_FALSE(product.wait_for(utf8(u8"[浏览器桌面] 已退出登录")).empty()) << product.output();
  product.send("quit");
  EXPECT_EQ(product.finish(), 0) << product.output();
  // The refused sign-in was not told as one.
  EXPECT_EQ(lines_with(product.output(), utf8(u8"登录成功")).size(), 1u) << product.output();
}

}  // namespace
