// The console's commands against stand-ins of the other modules (and the
// real formula module): what each command asks of them and what it shows.
#include "gui/console/console_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "database/trading_seconds.h"
#include "gui/tests/module_stubs.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

struct session_fixture : ::testing::Test {
  // The program folder whose data directory holds the per-user files the
  // console keeps itself (the watch list).
  test_support::scratch_dir program_dir;
  fake_host host;
  signin_stub sign_in;
  database_stub database;
  schedule_stub clock;
  module_library formula_lib{module_file_names[MODULE_FORMULA]};
  super_interface* formula = nullptr;
  std::string shown;
  console_output out{[this](const std::string& s) { shown += s; }};
  std::deque<std::string> more_input;
  console_session session{&host, &out, [this](std::string* line) {
                            if (more_input.empty()) return false;
                            *line = more_input.front();
                            more_input.pop_front();
                            return true;
                          }};

  void SetUp() override {
    std::filesystem::create_directories(program_dir / "data");
    setenv("TARSEL_PROGRAM_DIR", program_dir.path().c_str(), 1);
    clock.database = &database;
    host.set_module(MODULE_SIGNIN, &sign_in);
    host.set_module(MODULE_DATABASE, &database);
    host.set_module(MODULE_SCHEDULE, &clock);
    ASSERT_TRUE(formula_lib.loaded()) << formula_lib.error();
    formula = formula_lib.open(&host);
    host.set_module(MODULE_FORMULA, formula);
  }
  void TearDown() override {
    unsetenv("TARSEL_PROGRAM_DIR");
    host.set_module(MODULE_FORMULA, nullptr);
    if (formula) formula_lib.close(formula);
  }

  // Runs a command (UTF-8 as typed) and answers what it showed.
  std::string run(const char8_t* line) {
    shown.clear();
    EXPECT_EQ(session.execute(platform_gbk(utf8(line))), console_session::outcome::keep_going);
    return shown;
  }
  static std::string platform_gbk(const std::string& s);
  void sign_in_and_trade() {
    run(u8"login demo secret");
    run(u8"trade");
  }
};

}  // namespace

#include "platform/text_encoding.h"

namespace {

std::string session_fixture::platform_gbk(const std::string& s) { return platform::utf8_to_gbk(s); }

bool contains(const std::string& text, const char8_t* part) { return text.find(utf8(part)) != std::string::npos; }

TEST_F(session_fixture, login_sends_the_md5_digest_of_the_password_never_the_password) {
  EXPECT_TRUE(contains(run(u8"login demo secret"), u8"登录成功: demo"));
  EXPECT_EQ(sign_in.calls, (std::vector<std::string>{"md5 secret", "login demo 3cf07d4e8c6e2ac8f3f0e1c2da5cf0bb"}));
  EXPECT_TRUE(contains(shown, u8"股票池 1 只"));
  EXPECT_TRUE(contains(run(u8"login demo wrong"), u8"登录失败"));
  EXPECT_EQ(console_session::echo_text("login demo secret"), "login demo ***");
  EXPECT_TRUE(contains(run(u8"login demo"), u8"用法"));
}

TEST_F(session_fixture, replay_needs_a_sign_in_and_a_trading_day) {
  EXPECT_TRUE(contains(run(u8"replay 2010-01-05"), u8"请先登录"));
  run(u8"login demo secret");
  EXPECT_TRUE(contains(run(u8"replay 2010-01-09"), u8"2010-01-09 不是交易日"));
  EXPECT_TRUE(contains(run(u8"replay 2010-02-01"), u8"不是交易日"));
  EXPECT_TRUE(clock.calls.empty());
  EXPECT_TRUE(contains(run(u8"replay 2010-01-05"), u8"自由复盘 2010-01-05"));
  EXPECT_EQ(clock.calls, (std::vector<std::string>{"enter 1 2010-01-05"}));
}

TEST_F(session_fixture, clock_commands_reach_the_clock_with_trading_seconds) {
  run(u8"login demo secret");
  run(u8"replay 2010-01-05");
  clock.calls.clear();
  run(u8"seek 13:30");
  run(u8"play 14:00:30");
  run(u8"speed max");
  run(u8"speed 30");
  EXPECT_TRUE(contains(run(u8"seek 12:00"), u8"用法"));
  EXPECT_EQ(clock.calls, (std::vector<std::string>{"seek " + std::to_string(trading_seconds_of(13, 30, 0)),
                                                   "play_until " + std::to_string(trading_seconds_of(14, 0, 30)),
                                                   "speed 0", "speed 30"}));
  EXPECT_TRUE(contains(run(u8"clock"), u8"复盘时间 2010-01-05 10:00:00 已暂停"));
}

TEST_F(session_fixture, orders_only_in_trading_mode_with_the_typed_code_limit_and_volume) {
  run(u8"login demo secret");
  EXPECT_TRUE(contains(run(u8"buy 600000 10.05 1000"), u8"请先进入交易模式"));
  run(u8"trade");
  EXPECT_TRUE(contains(run(u8"buy 600000 10.05 1000"), u8"委托已提交: 买入 600000 浦发银行 1000 股 @ 10.05"));
  EXPECT_EQ(+database.last_order.code, 600000);
  EXPECT_EQ(+database.last_order.side, ORDER_SIDE_BUY);
  EXPECT_EQ(database.last_order.limit, price3::make(10, 5));
  EXPECT_EQ(+database.last_order.volume, 1000);
  EXPECT_TRUE(contains(run(u8"sell 600000 10.5x 100"), u8"用法"));
  database.unavailable = true;
  EXPECT_TRUE(contains(run(u8"sell 600000 10.50 100"), u8"没有数据 (尚未上市或停牌), 不能委托"));
  database.handle_state = 3;  // the stock's files could not be had
  EXPECT_TRUE(contains(run(u8"sell 600000 10.50 100"), u8"没有数据 (数据文件取不到), 不能委托")) << shown;
  database.handle_state = 0;
}

TEST_F(session_fixture, cancel_takes_the_numbered_order_alone_or_by_its_second_where_the_database_has_no_slot_40) {
  sign_in_and_trade();
  order_record a{}, b{}, c{};
  a.code = 600000;
  a.side = ORDER_SIDE_BUY;
  b.code = 600000;
  b.side = ORDER_SIDE_SELL;
  b.volume = 300;
  b.placed_at = date_stamp::make(2010, 1, 5, 10, 1, 0);
  c = b;
  c.volume = 200;  // placed in the same second as b
  database.pending = {a, b, c};
  EXPECT_TRUE(contains(run(u8"orders"), u8"2. 卖出 600000 浦发银行 300 股"));
  // A database with slot 40: the one order, at its place.
  EXPECT_TRUE(contains(run(u8"cancel 2"), u8"已撤单: 卖出 600000 浦发银行 300 股"));
  EXPECT_EQ(database.calls.back(), "cancel_pending 1");
  const std::string listed = run(u8"orders");
  EXPECT_TRUE(contains(listed, u8"2. 卖出 600000 浦发银行 300 股 @ 0.00 委托于 2010-01-05 10:01:00 已撤单")) << listed;
  EXPECT_TRUE(contains(run(u8"cancel 2"), u8"第 2 笔委托已撤单, 不能撤单"));
  EXPECT_TRUE(contains(run(u8"cancel 4"), u8"没有第 4 笔委托"));
  // One that answers 0 to the question: slot 15 by placement second.
  database.slot_count = 0;
  database.pending = {a, b, c};
  database.calls.clear();
  more_input = {"no"};
  EXPECT_TRUE(contains(run(u8"cancel 3"), u8"未撤单"));
  EXPECT_TRUE(database.calls.empty());
  more_input = {"yes"};
  const std::string taken = run(u8"cancel 3");
  EXPECT_TRUE(contains(taken, u8"同一秒 (2010-01-05 10:01:00) 委托的 2 笔将一起撤销")) << taken;
  ASSERT_FALSE(database.calls.empty());
  EXPECT_EQ(database.calls.back(), "submit 2");
  EXPECT_EQ(database.last_order.placed_at, b.placed_at);
  for (const std::string& call : database.calls) EXPECT_EQ(call.find("cancel_pending"), std::string::npos) << call;
}

TEST_F(session_fixture, a_stock_without_data_today_is_said_so_for_each_reason) {
  sign_in_and_trade();
  struct case_ {
    const char* name;
    bool unavailable;
    int handle_state;
    int quote_state;
    int ticks_so_far;
    int next_tick;
    const char8_t* says;
  };
  const case_ cases[] = {
      {"not listed or suspended", true, 0, STOCK_READY, 3, 100, u8"600000 浦发银行 在 2010-01-05 没有数据 (尚未上市或停牌)"},
      {"no daily bar because the files were refused", true, 3, STOCK_READY, 3, 100,
       u8"600000 浦发银行 在 2010-01-05 没有数据 (数据文件取不到)"},
      {"files not obtained", false, 3, STOCK_READY, 3, 100, u8"没有数据 (数据文件取不到)"},
      {"day data missing", false, 0, STOCK_DATA_MISSING, 0, 0, u8"在 2010-01-05 没有数据"},
      {"not listed on the day", false, 0, STOCK_NOT_LISTED, 0, 0, u8"尚未上市"},
      {"tick file unreadable", false, 0, STOCK_READY, 0, 0, u8"没有成交数据 (分笔数据缺失或无法读取)"},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    database.unavailable = c.unavailable;
    database.handle_state = c.handle_state;
    database.header.state = c.quote_state;
    database.header.ticks_so_far = c.ticks_so_far;
    database.next_tick = c.next_tick;
    EXPECT_TRUE(contains(run(u8"quote 600000"), c.says)) << shown;
    EXPECT_FALSE(contains(shown, u8"最新"));
  }
  // Ticks to come, none yet: the previous day's figures.
  database.header.state = STOCK_READY;
  database.next_tick = 300;
  EXPECT_TRUE(contains(run(u8"quote 600000"), u8"今日尚未成交")) << shown;
  database.header.ticks_so_far = 12;
  EXPECT_TRUE(contains(run(u8"quote 600000"), u8"最新 10.05  涨跌 +0.00")) << shown;
  EXPECT_TRUE(contains(shown, u8"卖五"));
}

// The quote says a day made from minute bars only for the stock whose day
// the database marks, and a database without slot 44 is never asked.
TEST_F(session_fixture, the_quote_says_a_synthesized_day_and_a_database_without_the_slot_is_not_asked) {
  sign_in_and_trade();
  database.header.state = STOCK_READY;
  database.header.ticks_so_far = 12;
  struct case_ {
    const char* name;
    int slot_count;
    const char* synthesized_code;
    bool says;
  };
  const case_ cases[] = {
      {"the shown stock's day is marked", database_slot_count, "600000", true},
      {"another stock's day is marked", database_slot_count, "600036", false},
      {"a database answering 0", 0, "600000", false},
      {"a database of 44 slots", 44, "600000", false},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    database.slot_count = c.slot_count;
    database.synthesized_code = c.synthesized_code;
    database.calls.clear();
    const std::string out = run(u8"quote 600000");
    EXPECT_TRUE(contains(out, u8"最新 10.05")) << out;
    EXPECT_EQ(contains(out, u8"本日成交由分钟线生成"), c.says) << out;
    const bool asked = std::find(database.calls.begin(), database.calls.end(), "is_day_synthesized") != database.calls.end();
    EXPECT_EQ(asked, c.slot_count > 44);
  }
}

TEST_F(session_fixture, bars_show_the_database_bars_with_moving_averages_of_the_formula_module) {
  sign_in_and_trade();
  for (int i = 0; i < 6; ++i) {
    chart_bar b{};
    b.open = b.high = b.low = b.close = price3::make(unsigned(10 + i), 0);
    b.volume = 100;
    b.stamp = with_trading_time(date_stamp::make(2010, 1, 5), 300 * (i + 1));
    database.bars.push_back(b);
  }
  const std::string text = run(u8"bars 600000 5m 2 3");
  // Two days shown, six more (250 five-minute bars) for the averages' start.
  EXPECT_EQ(database.calls.back(), "bars 1 8");
  EXPECT_TRUE(contains(text, u8"5分钟 共 6 根")) << text;
  // The last of three rows: 10:00, close 15.00, MA5 = (11+12+13+14+15)/5.
  EXPECT_TRUE(contains(text, u8"2010-01-05 10:00:00    15.00    15.00    15.00    15.00")) << text;
  EXPECT_TRUE(contains(text, u8"   13.00        -        -")) << text;
  EXPECT_FALSE(contains(text, u8"09:40:00")) << text;
  EXPECT_TRUE(contains(run(u8"chart 600000 5m"), u8"K线图 600000 浦发银行 5分钟"));
  EXPECT_TRUE(contains(run(u8"ind 600000 5m"), u8"MACD 12,26,9"));
  EXPECT_TRUE(contains(run(u8"bars 600000 2m"), u8"用法"));
}

TEST_F(session_fixture, reset_asks_first) {
  sign_in_and_trade();
  more_input = {"no"};
  EXPECT_TRUE(contains(run(u8"reset"), u8"未重置"));
  more_input = {"yes"};
  const std::string reset = run(u8"reset");
  EXPECT_TRUE(contains(reset, u8"设置恢复为默认值: 佣金 万分之20、印花税 万分之10、仅卖出收印花税、T+1、交易周期 3 个交易日")) << reset;
  EXPECT_TRUE(contains(reset, u8"账户已重置"));
  EXPECT_EQ(std::count(database.calls.begin(), database.calls.end(), "reset"), 1);
}

TEST_F(session_fixture, account_commands_answer_for_the_state_of_the_account) {
  struct state_case {
    int state;
    const char8_t* reason;  // what the database gives as the reason
    const char8_t* shown;   // what every refused command says
    bool reset_asks;       // reset goes on to its confirmation
  };
  const state_case cases[] = {
      {ACCOUNT_NO_USER, u8"", u8"请先登录", false},
      {ACCOUNT_LOCKED_ELSEWHERE, u8"该账户已在另一个程序中打开", u8"该账户已在另一个程序中打开", false},
      {ACCOUNT_DAMAGED, u8"账户文件 setting_demo.db 已损坏", u8"账户文件 setting_demo.db 已损坏", true},
  };
  run(u8"login demo secret");
  for (const state_case& c : cases) {
    SCOPED_TRACE(c.state);
    database.account = c.state;
    database.account_reason = platform_gbk(utf8(c.reason));
    for (const char8_t* command : {u8"positions", u8"orders", u8"history", u8"funds", u8"assets", u8"settings",
                                   u8"set commission 6", u8"buy 600000 10.00 100", u8"cancel 1", u8"trade"})
      EXPECT_TRUE(contains(run(command), c.shown)) << utf8(command) << ": " << shown;
    more_input = {"no"};
    EXPECT_EQ(contains(run(u8"reset"), u8"确认请输入 yes"), c.reset_asks) << shown;
  }
  EXPECT_EQ(std::count(database.calls.begin(), database.calls.end(), "set_settings"), 0);
  EXPECT_EQ(std::count(database.calls.begin(), database.calls.end(), "reset"), 0);

  // Bound but not restored: what reads the files works, what needs the
  // settings waits for trade.
  database.account = ACCOUNT_CLOSED;
  database.account_reason.clear();
  for (const char8_t* command : {u8"assets", u8"settings", u8"set commission 6"})
    EXPECT_TRUE(contains(run(command), u8"尚未打开账户")) << utf8(command);
  EXPECT_TRUE(contains(run(u8"positions"), u8"没有持仓"));
  EXPECT_EQ(std::count(database.calls.begin(), database.calls.end(), "set_settings"), 0);

  // Signed out at the sign-in module: the database is not asked.
  database.account = ACCOUNT_OPEN;
  run(u8"logout");
  EXPECT_TRUE(contains(run(u8"assets"), u8"请先登录"));
}

TEST_F(session_fixture, a_name_the_account_files_cannot_hold_is_refused_before_the_sign_in) {
  for (const char8_t* line : {u8"login ../x secret", u8"login a/b secret", u8"login back\\slash secret"})
    EXPECT_TRUE(contains(run(line), u8"用户名不合法")) << utf8(line);
  EXPECT_TRUE(sign_in.calls.empty());
  EXPECT_TRUE(contains(run(u8"login .. secret"), u8"登录成功"));  // short: the guest account, whose name is checked there
}

TEST_F(session_fixture, a_rejected_session_is_said_and_ends_a_wait_for_it) {
  session.on_message(MSG_SESSION_INVALID);
  EXPECT_TRUE(contains(shown, u8"服务器拒绝了当前会话"));
  EXPECT_TRUE(contains(run(u8"wait session"), u8"会话已被服务器拒绝"));
}

TEST_F(session_fixture, input_as_people_type_it) {
  run(u8"LOGIN demo secret");
  EXPECT_TRUE(contains(shown, u8"登录成功: demo"));
  run(u8"Replay 2010-01-05");
  clock.calls.clear();
  run(u8"SEEK 9:45");               // one-digit hour, command in capitals
  run(u8"play　9:50:30");       // the full-width space of a Chinese input method
  run(u8"Speed MAX");
  EXPECT_EQ(clock.calls, (std::vector<std::string>{"seek " + std::to_string(trading_seconds_of(9, 45, 0)),
                                                   "play_until " + std::to_string(trading_seconds_of(9, 50, 30)),
                                                   "speed 0"}));
  EXPECT_TRUE(contains(run(u8"seek 9:29"), u8"用法"));
  // Echoed control bytes cannot move the terminal; a password never shows.
  EXPECT_EQ(console_session::echo_text("quote \x1b[2J600000"), "quote \\x1b[2J600000");
  EXPECT_EQ(console_session::echo_text("LOGIN demo secret"), "LOGIN demo ***");
  EXPECT_EQ(console_session::echo_text("login de\x07mo secret"), "login de\\x07mo ***");
}

TEST_F(session_fixture, the_watch_list_keeps_codes_once_and_shows_their_prices) {
  EXPECT_TRUE(contains(run(u8"watch 600000"), u8"尚未登录"));  // the list is a user's
  run(u8"login demo secret");
  EXPECT_TRUE(contains(run(u8"watch"), u8"自选为空"));
  EXPECT_TRUE(contains(run(u8"watch 600000"), u8"已加入自选: 600000 浦发银行"));
  run(u8"watch 600000");
  run(u8"watch 1");
  // Kept beside the account, one 4-byte code a record: 600000, 1.
  std::ifstream kept(program_dir / "data/watch_demo.db", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::string("\xC0\x27\x09\0\x01\0\0\0", 8));
  EXPECT_FALSE(contains(run(u8"watch"), u8"现价"));  // no replay day yet: no quotes
  run(u8"trade");
  const std::string list = run(u8"watch");
  EXPECT_TRUE(contains(list, u8"自选 2 只:")) << list;
  EXPECT_TRUE(contains(list, u8"  600000 浦发银行  现价 10.05  涨幅 ")) << list;
  EXPECT_TRUE(contains(list, u8"  000001  现价 10.05  涨幅 ")) << list;
  EXPECT_TRUE(contains(list, u8"  成交量 ")) << list;
  EXPECT_TRUE(contains(run(u8"watch -000001"), u8"已移出自选: 000001"));
  EXPECT_TRUE(contains(run(u8"watch -000001"), u8"000001 不在自选中"));
  EXPECT_TRUE(contains(run(u8"watch x"), u8"股票代码无效"));
  // A damaged file is reported and read as empty; the next change replaces it.
  std::ofstream(program_dir / "data/watch_demo.db", std::ios::binary) << "abc";
  const std::string damaged = run(u8"watch");
  EXPECT_TRUE(contains(damaged, u8"自选文件 watch_demo.db 已损坏")) << damaged;
  EXPECT_TRUE(contains(damaged, u8"自选为空")) << damaged;
  run(u8"watch 600036");
  EXPECT_TRUE(contains(run(u8"watch"), u8"自选 1 只:"));
}

TEST_F(session_fixture, quit_and_unknown_commands) {
  EXPECT_EQ(session.execute("quit"), console_session::outcome::quit);
  EXPECT_TRUE(contains(run(u8"fly"), u8"未知命令: fly"));
  EXPECT_TRUE(run(u8"# a comment").empty());
  EXPECT_TRUE(contains(run(u8"help"), u8"quit"));
}

}  // namespace

namespace {

// The broker's costs on the console: shown and set through slots 41 and 42
// of a database that has them (set broker sets all three), refused while
// orders are pending; a database answering 0 to the slot count shows the
// 45-byte settings alone and is never asked for them.
TEST_F(session_fixture, the_broker_costs_only_with_a_database_that_has_them) {
  sign_in_and_trade();
  const std::string shown_costs = run(u8"settings");
  EXPECT_TRUE(contains(shown_costs, u8"min_commission  最低佣金 0.00 元")) << shown_costs;
  const std::string broker = run(u8"set broker");
  EXPECT_TRUE(contains(broker, u8"最低佣金 5.00 元")) << broker;
  EXPECT_TRUE(contains(broker, u8"过户费 千万分之100 (买卖双向)")) << broker;
  EXPECT_TRUE(contains(broker, u8"按回放日期收印花税与过户费 是 (1)")) << broker;
  EXPECT_EQ(+database.costs.min_commission, 500);
  EXPECT_EQ(+database.costs.transfer_fee_rate, 100);
  EXPECT_EQ(+database.costs.fees_by_date, 1);
  EXPECT_TRUE(contains(run(u8"set min_commission 100001"), u8"最低佣金须为 0 到 100000 分之间的整数"));
  order_record pending{};
  pending.code = 600000;
  pending.side = ORDER_SIDE_BUY;
  pending.volume = 100;
  database.pending = {pending};
  EXPECT_TRUE(contains(run(u8"set min_commission 0"), u8"有未成交的委托, 不能修改费率"));
  EXPECT_EQ(+database.costs.min_commission, 500);
  database.pending.clear();
  EXPECT_TRUE(contains(run(u8"set transfer_fee 0"), u8"过户费 千万分之0"));

  database.slot_count = 0;
  database.calls.clear();
  const std::string plain = run(u8"settings");
  EXPECT_FALSE(contains(plain, u8"最低佣金")) << plain;
  EXPECT_TRUE(contains(plain, u8"commission   佣金 万分之")) << plain;
  EXPECT_TRUE(contains(run(u8"set broker"), u8"这个数据库没有券商费率设置"));
  for (const std::string& call : database.calls) EXPECT_EQ(call.find("cost_settings"), std::string::npos) << call;
}

}  // namespace

namespace {

// A sale worth less than its minimum commission takes money out: the
// position's cost with fees grows by what it took, and the history lists
// each trade's transfer fee from the fees file beside it, and so do
// today's trades.
TEST_F(session_fixture, a_sale_that_costs_more_than_it_brings_adds_to_the_cost_and_the_history_shows_transfer_fees) {
  sign_in_and_trade();
  trade_record buy{};
  buy.code = 600000;
  buy.side = ORDER_SIDE_BUY;
  buy.fill_price = price3::make(10, 0);
  buy.volume = 1000;
  buy.amount = 1'000'000 + 500 + 10;
  buy.commission = 500;
  buy.filled_at = date_stamp::make(2010, 1, 5, 10, 0, 0);
  trade_record odd = buy;
  odd.side = ORDER_SIDE_SELL;
  odd.fill_price = price3::make(3, 0);
  odd.volume = 1;
  odd.amount = 500 - 300;  // 3.00 brought, 5.00 charged: 2.00 out
  database.history = {buy, odd};
  database.positions = {position_record{600000, price3::make(10, 0), 999, 999}};
  const std::string held = run(u8"positions");
  // (1,000,510 + 200) / 999 shares.
  EXPECT_TRUE(contains(held, u8"含费成本 10.017")) << held;
  {
    const std::int32_t fees[] = {10, 0};
    std::ofstream file(program_dir.path() + "/data/fees_demo.db", std::ios::binary);
    file.write(reinterpret_cast<const char*>(fees), sizeof fees);
  }
  const std::string listed = run(u8"history");
  EXPECT_TRUE(contains(listed, u8"佣金 5.00 过户费 0.10 印花税 0.00")) << listed;
  EXPECT_TRUE(contains(listed, u8"金额 2.00 佣金 5.00 过户费 0.00")) << listed;
  // Today's trades carry theirs too, found at their places in the history.
  const std::string today = run(u8"trades");
  EXPECT_TRUE(contains(today, u8"佣金 5.00 过户费 0.10 印花税 0.00")) << today;
  EXPECT_TRUE(contains(today, u8"金额 2.00 佣金 5.00 过户费 0.00")) << today;
}

}  // namespace
