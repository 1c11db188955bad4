// End to end: the stored account of a user through "center -go" against the
// reference vendor server. A setting changed before trading waits for the
// restored account; two users in one program never share an account and a
// signed-out user's account is gone from memory; a second program on the
// same account is refused while the first keeps it; a session taken over
// ends trading and lets the account go; names the account files cannot
// hold never sign in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "database/account_settings.h"
#include "gui/tests/product_world.h"
#include "support/http_fetcher.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;
namespace fs = std::filesystem;

std::string settings_bytes(const account_settings& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

account_settings settings_in(product_world& world, const std::string& user) {
  account_settings s{};
  const std::string bytes = world.dir().read("program/data/setting_" + user + ".db");
  EXPECT_EQ(bytes.size(), sizeof s) << user;
  if (bytes.size() == sizeof s) std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

// The account files of `user` in the program's data directory, by name.
std::map<std::string, std::string> account_files(product_world& world, const std::string& user) {
  std::map<std::string, std::string> files;
  for (const char* kind : {"setting", "oders", "stock", "histrade", "todaytrade", "moneyqx"}) {
    const std::string name = std::string(kind) + "_" + user + ".db";
    if (fs::exists(world.program() + "data/" + name)) files[name] = world.dir().read("program/data/" + name);
  }
  return files;
}

// An account whose period starts on calendar day 1 (2010-01-05), with
// 87,034.12 yuan of cash.
account_settings stored_account() {
  account_settings s = default_account_settings(1);
  s.cash = s.available_cash = 8'703'412;
  return s;
}

std::size_t count_of(const std::string& text, const std::string& part) { return lines_with(text, part).size(); }

TEST(account_e2e, a_setting_changed_before_trading_waits_for_the_restored_account) {
  product_world world;
  world.write_account(stored_account());
  ASSERT_TRUE(world.start_server());
  const auto r = world.run(
      "login trader e2e-pass\n"
      "set commission 6\n"
      "settings\n"
      "assets\n"
      "trade\n"
      "settings\n"
      "set commission 6\n"
      "quit\n");
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(count_of(r.out, utf8(u8"尚未打开账户")), 3u) << r.out;
  EXPECT_EQ(count_of(r.out, utf8(u8"交易模式: 2010-01-05 交易周期剩余 2 个交易日")), 1u) << r.out;
  const auto cash_lines = lines_with(r.out, utf8(u8"  现金 "));
  ASSERT_EQ(cash_lines.size(), 2u) << r.out;  // the two settings tables after the restore
  for (const std::string& line : cash_lines) EXPECT_EQ(number_after(line, utf8(u8"现金 ")), 87034.12) << line;
  const account_settings s = settings_in(world, "trader");
  EXPECT_EQ(+s.cash, 8'703'412);
  EXPECT_EQ(+s.commission_rate, 6);
  EXPECT_EQ(+s.period_start_day, 1);
}

TEST(account_e2e, two_users_in_one_program_never_share_an_account) {
  product_world world;
  ASSERT_TRUE(world.add_user("trader2", product_world::password_md5));
  world.write_account(stored_account());
  ASSERT_TRUE(world.start_server());
  const auto r = world.run(
      "login trader e2e-pass\n"
      "trade\n"
      "assets\n"
      "logout\n"
      "positions\n"
      "assets\n"
      "settings\n"
      "reset\n"
      "yes\n"
      "trade\n"
      "login trader2 e2e-pass\n"
      "assets\n"
      "trade\n"
      "assets\n"
      "set commission 7\n"
      "quit\n");
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto assets = lines_starting(r.out, utf8(u8"总资产 "));
  ASSERT_EQ(assets.size(), 2u) << r.out;
  EXPECT_EQ(number_after(assets[0], utf8(u8"现金 ")), 87034.12) << assets[0];
  EXPECT_EQ(number_after(assets[1], utf8(u8"现金 ")), 100000.00) << assets[1];
  // Signed out: positions, assets, settings, reset and trade; then trader2's
  // assets before the restore.
  EXPECT_EQ(count_of(r.out, utf8(u8"请先登录")), 5u) << r.out;
  EXPECT_EQ(count_of(r.out, utf8(u8"尚未打开账户")), 1u) << r.out;
  EXPECT_EQ(count_of(r.out, utf8(u8"账户已重置")), 0u) << r.out;

  const account_settings first = settings_in(world, "trader");
  EXPECT_EQ(+first.cash, 8'703'412);
  EXPECT_EQ(+first.commission_rate, 20);
  EXPECT_EQ(+first.period_start_day, 1);
  const account_settings second = settings_in(world, "trader2");
  EXPECT_EQ(+second.cash, 10'000'000);
  EXPECT_EQ(+second.commission_rate, 7);
  EXPECT_TRUE(fs::exists(world.program() + "data/lock_trader.db")) << "the lock file is never deleted";
}

TEST(account_e2e, a_second_program_on_the_same_account_is_refused_and_the_first_keeps_it) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  // The built-in sign-in: both programs are user "a" without a session of
  // the server, so nothing but the account lock stands between them.
  world.dir().write("program/debug.txt", "");
  world.dir().write("program/data/setting_a.db", settings_bytes(default_account_settings(1)));
  running_product first(world);
  ASSERT_TRUE(first.started());
  first.send(
      "login any thing\n"
      "trade\n"
      "seek 10:00\n"
      "buy 600000 36.00 100\n"
      "seek 10:30\n"
      "positions\n");
  ASSERT_TRUE(first.wait_for(utf8(u8"持仓 1 只"))) << first.output();
  EXPECT_FALSE(lock_is_free(world.program() + "data/lock_a.db"));
  const auto before = account_files(world, "a");

  const auto second = world.run(
      "login any thing\n"
      "positions\n"
      "orders\n"
      "assets\n"
      "settings\n"
      "set commission 6\n"
      "trade\n"
      "reset\n"
      "quit\n");
  EXPECT_FALSE(second.timed_out) << second.out;
  EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_EQ(count_of(second.out, utf8(u8"[账户] 该账户已在另一个程序中打开")), 1u) << second.out;
  EXPECT_EQ(count_of(second.out, utf8(u8"该账户已在另一个程序中打开")), 8u) << second.out;
  EXPECT_EQ(account_files(world, "a"), before) << "the second program touched no file of the account";

  first.send("positions\nassets\nquit\n");
  ASSERT_TRUE(first.wait_for(utf8(u8"持仓 1 只"), 60000, 2)) << first.output();
  EXPECT_EQ(first.finish(), 0) << first.output();
  const std::string out = first.output();
  const auto held = lines_with(out, utf8(u8"  600000 "));
  ASSERT_EQ(held.size(), 2u) << out;
  EXPECT_NE(held[1].find(utf8(u8"数量 100 ")), std::string::npos) << held[1];
  EXPECT_EQ(count_of(out, utf8(u8"该账户已在另一个程序中打开")), 0u) << out;

  // With the first program gone, the account opens again as it left it.
  const auto third = world.run("login any thing\npositions\nquit\n");
  EXPECT_EQ(third.exit_code, 0) << third.out << third.err;
  EXPECT_EQ(count_of(third.out, utf8(u8"持仓 1 只")), 1u) << third.out;
}

TEST(account_e2e, a_session_taken_over_ends_trading_writes_the_account_and_lets_it_go) {
  product_world world;
  world.write_account(default_account_settings(1));
  ASSERT_TRUE(world.start_server());
  running_product first(world);
  ASSERT_TRUE(first.started());
  first.send(
      "login trader e2e-pass\n"
      "trade\n"
      "seek 10:00\n"
      "buy 600000 36.00 100\n"
      "seek 10:30\n"
      "buy 600000 31.00 100\n"  // below every trade: it stays pending
      "positions\n"
      "wait session\n");
  ASSERT_TRUE(first.wait_for(utf8(u8"持仓 1 只"))) << first.output();
  EXPECT_FALSE(lock_is_free(world.program() + "data/lock_trader.db"));

  // The same user signs in elsewhere: the server ends the first session.
  EXPECT_TRUE(http_get_to_file(world.server_url() + "mytarsel/soft_login_new2.php?user=trader&pass=" +
                                   product_world::password_md5 + "&mac=",
                               world.dir() / "second_login.txt"));
  ASSERT_TRUE(first.wait_for(utf8(u8"会话已被服务器拒绝"))) << first.output();
  // The database handles the message before the console announces it.
  EXPECT_TRUE(lock_is_free(world.program() + "data/lock_trader.db")) << first.output();
  const account_settings s = settings_in(world, "trader");
  EXPECT_LT(+s.cash, 10'000'000);
  EXPECT_GE(s.cash - s.available_cash, 100 * 100) << "the pending buy's reservation";
  EXPECT_EQ(world.dir().read("program/data/oders_trader.db").size(), 42u) << "the pending order written";

  first.send("positions\ntrade\nquit\n");
  EXPECT_EQ(first.finish(), 0) << first.output();
  EXPECT_EQ(count_of(first.output(), utf8(u8"请先登录")), 2u) << first.output();

  // Signed in again (a new session), the account is there as it was left.
  const auto again = world.run("login trader e2e-pass\ntrade\npositions\norders\nquit\n");
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(count_of(again.out, utf8(u8"持仓 1 只")), 1u) << again.out;
  EXPECT_EQ(count_of(again.out, utf8(u8"未成交 1 笔")), 1u) << again.out;
}

TEST(account_e2e, names_the_account_files_cannot_hold_never_sign_in) {
  product_world world;
  const std::string long_name(50, 'n');
  for (const std::string& name : {std::string("../x"), std::string("a/b"), long_name, std::string("back\\slash")})
    EXPECT_FALSE(world.add_user(name, product_world::password_md5)) << name;
  ASSERT_TRUE(world.add_user(std::string(49, 'n'), product_world::password_md5));
  ASSERT_TRUE(world.start_server());
  const auto r = world.run("login ../x e2e-pass\nlogin a/b e2e-pass\nlogin " + long_name + " e2e-pass\nlogin " +
                           std::string(49, 'n') + " e2e-pass\ntrade\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(count_of(r.out, utf8(u8"用户名不合法")), 3u) << r.out;
  EXPECT_EQ(count_of(r.out, utf8(u8"登录成功: ") + std::string(49, 'n')), 1u) << r.out;
  const std::string requests = world.requests();
  EXPECT_EQ(requests.find("user=..%2Fx"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("user=../x"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("user=" + long_name), std::string::npos) << requests;
  EXPECT_TRUE(fs::exists(world.program() + "data/setting_" + std::string(49, 'n') + ".db"));
}

}  // namespace
