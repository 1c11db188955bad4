// The account over trading days: the settings, history and fund-curve
// operations, the reset, forced sales at the start of a day and the day's
// end with its fund point, on account files and daily files made here.
#include <fstream>

#include "database/account/account_operations.h"
#include "database/account/account_resume.h"
#include "database/account/apply_fill.h"
#include "database/account/day_handlers.h"
#include "database/account/forced_sales.h"
#include "database/account/order_book.h"
#include "database/account/period_marks.h"
#include "database/account/account_change.h"
#include "database/module_state.h"
#include "database/tests/account_fixture.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "tests/http_server.h"

namespace {

constexpr std::int32_t held = 600000;       // trades every day at 10.00
constexpr std::int32_t suspended = 600002;  // no bar on day 20; closes 8.00 before

class account_day_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    trade_every_day(held, yuan(10));
    std::map<day_date, price3> closes;
    for (int i = 0; i < 20; ++i) closes[day_at(i)] = i < 18 ? yuan(7) : yuan(8);
    write_daily_file(suspended, 2008, closes);
    replay_at(20, 0);
    database_module_state& m = the_module();
    m.settings.period_start_day = 18;
    m.settings.current_day = 20;
    m.settings.last_closed_day = 19;
    m.store.write_settings(m.settings);
  }
  static trade_record trade_on(std::uint32_t date, std::int32_t code) {
    trade_record t{};
    t.code = code;
    t.trade_date = date;
    return t;
  }
  std::vector<trade_record> history() {
    std::vector<trade_record> trades;
    the_module().store.read_history(0, 0xffffffff, &trades);
    return trades;
  }
  std::vector<std::int64_t> fund_curve() {
    const int n = account_ops::get_fund_curve(nullptr);
    std::vector<fund_point> points(std::size_t(n > 0 ? n : 0));
    EXPECT_EQ(account_ops::get_fund_curve(points.data()), n);
    std::vector<std::int64_t> values;
    for (const fund_point& p : points) values.push_back(p.total_assets);
    return values;
  }
};

TEST_F(account_day_test, settings_are_copied_out_and_replaced_with_their_file) {
  account_settings s{};
  EXPECT_EQ(account_ops::get_settings(&s), 1);
  EXPECT_EQ(+s.current_day, 20);
  s.commission_rate = 3;
  s.t_plus_one = 0;
  account_ops::set_settings(&s);
  EXPECT_EQ(+the_module().settings.commission_rate, 3);
  EXPECT_EQ(+settings_on_disk().commission_rate, 3);
  EXPECT_EQ(+settings_on_disk().t_plus_one, 0);
}

TEST_F(account_day_test, the_remaining_days_never_go_below_zero) {
  struct days_case {
    std::int32_t start, days, current;
    int remaining;
  };
  const days_case cases[] = {{10, 3, 10, 2}, {10, 3, 12, 0}, {10, 3, 13, 0}, {10, 3, 40, 0}, {10, 0, 10, 0},
                             {0, 5, 0, 4}};
  for (const days_case& c : cases) {
    the_module().settings.period_start_day = c.start;
    the_module().settings.period_days = c.days;
    the_module().settings.current_day = c.current;
    EXPECT_EQ(account_ops::get_remaining_days(), c.remaining) << c.start << " " << c.days << " " << c.current;
  }
}

TEST_F(account_day_test, history_in_a_date_range_and_its_deletion) {
  database_module_state& m = the_module();
  int count = -1;
  EXPECT_EQ(account_ops::get_trade_history(0, 0xffffffff, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(account_ops::delete_trade_history(0, 0xffffffff));  // no file
  const std::uint32_t d1 = make_date_key(2026, 1, 5), d2 = make_date_key(2026, 2, 1), d3 = make_date_key(2026, 3, 9);
  for (auto [date, code] : {std::pair{d1, 1}, {d2, 2}, {d3, 3}, {d2, 4}}) m.store.append_history(trade_on(date, code));
  trade_record* got = account_ops::get_trade_history(d2, d3, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(+got[0].code, 2);
  EXPECT_EQ(+got[1].code, 3);
  EXPECT_EQ(+got[2].code, 4);
  std::free(got);
  EXPECT_TRUE(account_ops::delete_trade_history(d2, d2));
  got = account_ops::get_trade_history(0, 0xffffffff, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(+got[0].code, 1);
  EXPECT_EQ(+got[1].code, 3);
  std::free(got);
}

TEST_F(account_day_test, a_reset_keeps_the_history_and_deletes_the_fund_curve) {
  database_module_state& m = the_module();
  order_record buy = make_order(held, ORDER_SIDE_BUY, yuan(10), 100);
  ASSERT_TRUE(submit_order(&buy, ORDER_ACTION_PLACE));
  m.store.write_positions({position_record{held, yuan(9), 500, 500}});
  m.store.append_today_trade(trade_on(1, held));
  m.store.append_history(trade_on(1, held));
  m.store.append_fund_point(123);
  m.settings.cash = 5;

  account_ops::reset_account();
  EXPECT_TRUE(m.pending_orders.empty());
  EXPECT_TRUE(orders_on_disk().empty());
  EXPECT_TRUE(positions_on_disk().empty());
  std::vector<trade_record> today{trade_on(0, 0)};
  ASSERT_TRUE(m.store.read_today_trades(&today));
  EXPECT_TRUE(today.empty());
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(account_ops::get_fund_curve(nullptr), 0);
  const account_settings s = settings_on_disk();
  const int start = the_module().calendar.index.load();
  const account_settings expected = default_account_settings(start);
  EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0);
  EXPECT_EQ(std::memcmp(&m.settings, &expected, sizeof s), 0);
}

// A held stock whose daily file cannot be had is not taken for suspended:
// it stays held, and the person is told why nothing was sold.
TEST_F(account_day_test, a_held_stock_without_its_daily_file_is_not_sold_at_the_day_start) {
  constexpr std::int32_t without_file = 600005;
  database_module_state& m = the_module();
  const std::vector<position_record> held_positions{position_record{held, yuan(9), 1000, 1000},
                                                    position_record{without_file, yuan(6), 500, 500}};
  m.store.write_positions(held_positions);
  const std::int64_t cash = m.settings.cash;
  schedule.set(with_trading_time(day_at(20).to_stamp(), 0));

  open_trading_day();
  EXPECT_EQ(take_messages(), std::vector<std::string>{"提示: 600005 的数据文件取不到,当天未自动卖出"});
  const auto positions = positions_on_disk();
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(+positions[1].code, without_file);
  EXPECT_EQ(+positions[1].total_volume, 500);
  EXPECT_EQ(+m.settings.cash, cash);
  EXPECT_TRUE(history().empty());
}

TEST_F(account_day_test, a_suspended_stock_is_sold_at_the_start_of_the_day_at_the_last_close) {
  database_module_state& m = the_module();
  m.store.write_positions({position_record{held, yuan(9), 1000, 1000}, position_record{suspended, yuan(6), 500, 500}});
  // An order of the suspended code left in the book from earlier: cancelled and refunded.
  order_record left = make_order(suspended, ORDER_SIDE_BUY, yuan(7), 100);
  left.placed_at = date_stamp::make(2008, 1, 30, 10, 0, 0);
  m.pending_orders.push_back(left);
  m.settings.available_cash -= buy_reservation_of(left, m.settings);
  schedule.set(with_trading_time(day_at(20).to_stamp(), 0));

  open_trading_day();
  EXPECT_EQ(take_messages(), std::vector<std::string>{"提示: 当天 600002 停牌,系统为您自动卖出"});
  const auto positions = positions_on_disk();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(+positions[0].code, held);
  EXPECT_TRUE(m.pending_orders.empty());
  // 500 at 8.00 (the close of the last closed day): 400,000 - 800 - 400.
  EXPECT_EQ(+m.settings.cash, 10'000'000 + 398'800);
  EXPECT_EQ(+m.settings.available_cash, 10'000'000 + 398'800);
  EXPECT_EQ(+settings_on_disk().cash, +m.settings.cash);
  EXPECT_EQ(+settings_on_disk().current_day, 20);
  const auto trades = history();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(+trades[0].side, ORDER_SIDE_SELL);
  EXPECT_EQ(trades[0].fill_price, yuan(8));
  EXPECT_EQ(+trades[0].volume, 500);
  EXPECT_EQ(+trades[0].amount, 398'800);
  EXPECT_EQ(trades[0].filled_at, with_trading_time(day_at(20).to_stamp(), 0));
  std::vector<trade_record> today;
  m.store.read_today_trades(&today);
  EXPECT_TRUE(today.empty());  // forced sales go to the history only
}

TEST_F(account_day_test, a_liquidation_walks_back_to_the_periods_first_day_then_takes_the_average_price) {
  database_module_state& m = the_module();
  struct walk_case {
    const char* name;
    std::int32_t last_closed, period_start;
    price3 price;
  };
  // The suspended code closes 7.00 on days 0-17 and 8.00 on 18-19; nothing after.
  const walk_case cases[] = {
      {"bar on the last closed day", 19, 18, yuan(8)},
      {"walks back past missing days", 30, 10, yuan(8)},
      {"stops at the period's first day", 40, 25, yuan(6)},  // no bar in 25..40: the average price
  };
  schedule.answers = false;  // the sale is stamped 9:30 of the replay day
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    m.store.write_positions({position_record{suspended, yuan(6), 100, 100}});
    m.store.write_today_trades({});
    m.store.write_orders({});
    std::filesystem::remove(m.store.file_path("histrade"));
    m.settings.last_closed_day = c.last_closed;
    m.settings.period_start_day = c.period_start;
    EXPECT_TRUE(liquidate_position(suspended));
    EXPECT_TRUE(positions_on_disk().empty());
    const auto trades = history();
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].fill_price, c.price);
    EXPECT_EQ(trades[0].filled_at, with_trading_time(day_at(20).to_stamp(), 0));
  }
  EXPECT_FALSE(liquidate_position(suspended));  // no positions at all
}

TEST_F(account_day_test, the_day_end_within_a_period_records_the_assets_and_moves_on) {
  database_module_state& m = the_module();
  order_record buy = make_order(held, ORDER_SIDE_BUY, yuan(10), 100);
  ASSERT_TRUE(submit_order(&buy, ORDER_ACTION_PLACE));
  close_trading_day();  // day 20 of a period 18..20+: 18 + 3 - 20 - 1 = 0, the period ends
  EXPECT_TRUE(m.pending_orders.empty());
  EXPECT_EQ(+m.settings.available_cash, +m.settings.cash);  // refunded

  m.settings.period_start_day = 19;  // 19 + 3 - 20 - 1 = 1: it goes on
  the_module().calendar.index = 20;
  take_messages();
  const auto before = fund_curve();
  close_trading_day();
  EXPECT_EQ(the_module().calendar.index.load(), 21);
  EXPECT_EQ(+settings_on_disk().last_closed_day, 20);
  auto curve = fund_curve();
  ASSERT_EQ(curve.size(), before.size() + 1);
  EXPECT_EQ(curve.back(), +m.settings.cash);  // no positions: the assets are the cash
  EXPECT_TRUE(take_messages().empty());
}

TEST_F(account_day_test, the_periods_end_sells_everything_and_starts_a_new_period) {
  database_module_state& m = the_module();
  m.store.write_positions({position_record{held, yuan(9), 1000, 1000}});
  m.settings.period_start_day = 18;  // 18 + 3 - 20 - 1 = 0
  close_trading_day();
  EXPECT_TRUE(positions_on_disk().empty());
  // Sold at 10.00, the close of the last closed day (20): 1,000,000 - 3,000.
  const std::int64_t cash = 10'000'000 + 1'000'000 - 3'000;
  EXPECT_EQ(+m.settings.cash, cash);
  const int start = the_module().calendar.index.load();
  const account_settings s = settings_on_disk();
  EXPECT_EQ(+s.period_start_day, start);
  EXPECT_EQ(+s.current_day, start);
  EXPECT_EQ(+s.last_closed_day, 20);
  EXPECT_EQ(fund_curve(), std::vector<std::int64_t>{cash});
  EXPECT_EQ(take_messages(), std::vector<std::string>{"提示: 交易日结束,随机开始新的交易起点"});
}

TEST_F(account_day_test, the_calendars_last_day_ends_the_period_too) {
  database_module_state& m = the_module();
  const int last = the_module().calendar.count() - 1;
  m.store.write_positions({position_record{held, yuan(9), 100, 100}});
  m.settings.period_start_day = last;  // the period would go on
  replay_at(last, 14400);
  close_trading_day();
  EXPECT_EQ(take_messages(), std::vector<std::string>{"提示: 交易日结束,随机开始新的交易起点"});
  EXPECT_TRUE(positions_on_disk().empty());
  const int start = the_module().calendar.index.load();
  const account_settings s = settings_on_disk();
  EXPECT_EQ(+s.period_start_day, start);
  EXPECT_EQ(+s.current_day, start);
  EXPECT_EQ(+s.last_closed_day, start);
  EXPECT_EQ(fund_curve(), std::vector<std::int64_t>{+m.settings.cash});
  EXPECT_EQ(+m.settings.cash, 10'000'000 + 100'000 - 300);
}

// The forced sales reached under orders_lock (the day start's change) read
// the local copies: with a real data server on loopback in place of the
// offline marker, and no file compared with it yet, neither sale asks it
// for anything, and the suspended stock still sells at its last close.
TEST_F(account_day_test, a_forced_sale_under_orders_lock_asks_no_data_server) {
  database_module_state& m = the_module();
  test_support::scratch_dir served;
  test_support::http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  std::filesystem::remove(dir / "data_local.txt");
  set_data_server_groups({server.url("")}, {});
  const std::uint64_t refused = fetches_refused_in_scope();
  schedule.answers = false;  // the sales are stamped 9:30 of the replay day
  m.store.write_positions({position_record{suspended, yuan(6), 500, 500}, position_record{held, yuan(9), 100, 100}});
  {
    account_change change;  // as the day start holds it
    EXPECT_TRUE(liquidate_position(suspended));
    sell_at_previous_close(held);
    EXPECT_TRUE(change.commit());
  }
  set_data_server_groups({}, {});
  EXPECT_EQ(server.request_count(), 0u) << "a sale under orders_lock asked the data server";
  EXPECT_EQ(fetches_refused_in_scope(), refused) << "a reader under the lock tried to fetch";
  EXPECT_TRUE(positions_on_disk().empty());
  const auto trades = history();
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(trades[0].fill_price, yuan(8));  // the last close, from the local daily file
}

}  // namespace

TEST_F(account_day_test, the_day_start_runs_once_per_day_and_its_record_outlives_a_restart) {
  database_module_state& m = the_module();
  the_module().run.run_mode = RUN_MODE_TRADING;
  m.store.write_positions({position_record{suspended, yuan(6), 500, 500}});
  m.day_start_index = no_day_start_index;
  replay_at(20, 0);
  run_day_start_once();
  EXPECT_EQ(take_messages(), std::vector<std::string>{"提示: 当天 600002 停牌,系统为您自动卖出"});
  const std::int64_t cash = m.settings.cash;
  m.store.write_positions({position_record{suspended, yuan(6), 500, 500}});  // bought again, say
  run_day_start_once();
  EXPECT_TRUE(take_messages().empty());

  // A new process: the record comes back from the moment file.
  account_moment saved{};
  ASSERT_TRUE(m.store.read_moment(&saved));
  EXPECT_EQ(+saved.day_start_index, 20);
  EXPECT_EQ(saved.moment, with_trading_time(day_at(20).to_stamp(), 0));
  m.day_start_index = no_day_start_index;
  load_account_moment();
  EXPECT_EQ(m.day_start_index.load(), 20);
  run_day_start_once();
  EXPECT_TRUE(take_messages().empty());
  EXPECT_EQ(+m.settings.cash, cash);

  // The next day runs it again; a reset forgets the record and the file.
  replay_at(21, 0);
  run_day_start_once();
  EXPECT_EQ(take_messages().size(), 1u);
  account_ops::reset_account();
  EXPECT_EQ(m.day_start_index.load(), no_day_start_index);
  EXPECT_FALSE(m.store.read_moment(&saved));
  the_module().run.run_mode = RUN_MODE_NONE;
}

TEST_F(account_day_test, the_t_plus_one_switch_of_a_started_day_outlives_a_restart_and_an_earlier_record_still_reads) {
  database_module_state& m = the_module();
  the_module().run.run_mode = RUN_MODE_TRADING;
  m.settings.t_plus_one = 1;
  m.day_start_index = no_day_start_index;
  replay_at(20, 0);
  run_day_start_once();  // T+1 is fixed for day 20
  m.settings.t_plus_one = 0;  // switched to T+0 during the day: from the next day on
  m.store.write_settings(m.settings);
  save_account_moment();
  account_moment saved{};
  ASSERT_TRUE(m.store.read_moment(&saved));
  EXPECT_EQ(+saved.t_plus_one, 1);

  // A new process on the same day keeps T+1; the next day's start takes T+0.
  m.t_plus_one_in_force = false;
  m.t_plus_one_fixed_for = no_day_start_index;
  load_account_moment();
  fix_t_plus_one_for(20);  // as entering trading mode does
  EXPECT_TRUE(m.t_plus_one_in_force);
  replay_at(21, 0);
  run_day_start_once();
  EXPECT_FALSE(m.t_plus_one_in_force);

  // The record an earlier version wrote: 10 bytes, no switch; it still
  // gives the day-start record, and the settings' switch is in force.
  const std::string path = m.store.file_path("moment");
  struct size_case {
    std::size_t size;
    std::uint8_t last;
    bool reads;
  };
  for (const size_case c : {size_case{10, 0, true}, size_case{11, 1, true}, size_case{11, 3, false}, size_case{12, 0, false},
                            size_case{9, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, last " + std::to_string(c.last));
    account_moment record{with_trading_time(day_at(22).to_stamp(), 600), 22, 0};
    std::string bytes(reinterpret_cast<const char*>(&record), 10);
    bytes.resize(c.size, char(c.last));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    account_moment read{};
    ASSERT_EQ(m.store.read_moment(&read), c.reads);
    if (!c.reads) continue;
    EXPECT_EQ(+read.day_start_index, 22);
    EXPECT_EQ(+read.t_plus_one, c.size == 10 ? moment_t_plus_one_unknown : c.last);
    m.settings.t_plus_one = 0;
    load_account_moment();
    fix_t_plus_one_for(22);
    EXPECT_EQ(m.t_plus_one_in_force, c.size == 10 ? false : c.last == 1);
  }
  the_module().run.run_mode = RUN_MODE_NONE;
}

TEST_F(account_day_test, the_period_mark_counts_from_where_a_period_began_and_moves_back_with_deleted_records) {
  database_module_state& m = the_module();
  auto trade_on = [&](std::uint32_t recorded) {
    trade_record t{};
    t.code = held;
    t.side = ORDER_SIDE_BUY;
    t.volume = 100;
    t.trade_date = recorded;  // the computer's date of recording
    account_change change;
    m.store.append_history(t);
  };
  const std::uint32_t monday = 2024u << 16 | 3u << 8 | 4u, tuesday = monday + 1;
  account_ops::reset_account();  // a new period: nothing before it counts
  period_mark mark{};
  ASSERT_TRUE(read_period_mark(&mark));
  const std::uint32_t before = mark.history_count;
  EXPECT_EQ(mark.fund_points, 0u);
  EXPECT_EQ(mark.previous_history_count, no_period_mark);

  trade_on(monday);
  trade_on(monday);
  m.store.append_fund_point(1);
  {
    account_change change;  // the day end that starts the next period
    mark_period_start(false);
  }
  ASSERT_TRUE(read_period_mark(&mark));
  EXPECT_EQ(mark.history_count, before + 2);
  EXPECT_EQ(mark.fund_points, 1u);
  EXPECT_EQ(mark.previous_history_count, before);
  EXPECT_EQ(mark.previous_fund_points, 0u);
  trade_on(tuesday);

  // Deleting Monday's records: both marks keep pointing at the same records.
  ASSERT_TRUE(account_ops::delete_trade_history(monday, monday));
  ASSERT_TRUE(read_period_mark(&mark));
  EXPECT_EQ(mark.history_count, before);
  EXPECT_EQ(mark.previous_history_count, before);
  std::vector<trade_record> all;
  m.store.read_history(0, 0xFFFFFFFFu, &all);
  ASSERT_EQ(all.size(), std::size_t(before) + 1);
  const std::uint32_t kept = all[before].trade_date;  // a packed field: copied before gtest binds it
  EXPECT_EQ(kept, tuesday);  // the current period's one trade
  // Deleting the current period's own record leaves the marks alone.
  ASSERT_TRUE(account_ops::delete_trade_history(tuesday, tuesday));
  ASSERT_TRUE(read_period_mark(&mark));
  EXPECT_EQ(mark.history_count, before);
}

TEST_F(account_day_test, the_resume_moment_is_the_latest_of_the_moment_file_placements_and_fills) {
  database_module_state& m = the_module();
  const date_stamp day = day_at(20).to_stamp();
  EXPECT_EQ(account_resume_moment(day), day);  // nothing yet: the plain date, the day's start
  m.store.write_moment(account_moment{with_trading_time(day, 1800), 20});
  EXPECT_EQ(account_resume_moment(day), with_trading_time(day, 1800));
  order_record o = make_order(held, ORDER_SIDE_BUY, yuan(9), 100);
  o.placed_at = with_trading_time(day, 2400);
  m.store.write_orders({o});
  EXPECT_EQ(account_resume_moment(day), with_trading_time(day, 2400));
  trade_record t{};
  t.filled_at = with_trading_time(day, trading_close_seconds);
  m.store.append_today_trade(t);
  // The day end still has to run: a second before 15:00:00.
  EXPECT_EQ(account_resume_moment(day), with_trading_time(day, trading_close_seconds - 1));
  // Another date's moments do not count.
  EXPECT_EQ(account_resume_moment(day_at(21).to_stamp()), day_at(21).to_stamp());
}

TEST_F(account_day_test, the_fund_curve_copies_at_most_the_count_last_answered_on_the_thread) {
  database_module_state& m = the_module();
  m.store.delete_fund_curve();
  for (int i = 0; i < 3; ++i) m.store.append_fund_point(100 + i);
  std::vector<fund_point> buffer(8, fund_point{-1});
  EXPECT_EQ(account_ops::get_fund_curve(nullptr), 3);
  m.store.append_fund_point(200);  // a day end between the two calls
  EXPECT_EQ(account_ops::get_fund_curve(buffer.data()), 3);
  EXPECT_EQ(buffer[2].total_assets, 102);
  EXPECT_EQ(buffer[3].total_assets, -1);  // nothing past what the caller sized
  // Another thread that never asked for the count gets nothing.
  std::thread([&] { EXPECT_EQ(account_ops::get_fund_curve(buffer.data() + 4), 0); }).join();
  EXPECT_EQ(buffer[4].total_assets, -1);
  EXPECT_EQ(account_ops::get_fund_curve(nullptr), 4);
  EXPECT_EQ(account_ops::get_fund_curve(buffer.data()), 4);
}

TEST_F(account_day_test, no_sell_placed_during_a_forced_sale_outlives_the_shares_it_reserved) {
  database_module_state& m = the_module();
  replay_at(10, 1800);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    m.store.write_positions({position_record{held, yuan(9), 1000, 1000}});
    std::atomic<bool> go{true};
    std::thread seller([&] {
      while (go.load()) {
        order_record sell = make_order(held, ORDER_SIDE_SELL, yuan(50), 100);
        submit_order(&sell, ORDER_ACTION_PLACE);
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    liquidate_position(held);
    go = false;
    seller.join();
    // Sells placed after the sale found nothing to sell: none is pending.
    platform::recursive_guard guard(m.orders_lock);
    EXPECT_TRUE(positions_on_disk().empty());
    for (const order_record& o : m.pending_orders) EXPECT_NE(+o.code, held);
    take_messages();
  }
}

TEST_F(account_day_test, settings_outside_the_stored_ranges_are_refused_where_they_are_entered) {
  database_module_state& m = the_module();
  const account_settings before = m.settings;
  struct entry {
    const char* what;
    void (*change)(account_settings*);
  };
  const entry entries[] = {
      {"a commission rate of INT32_MAX", [](account_settings* s) { s->commission_rate = INT32_MAX; }},
      {"a negative stamp-tax rate", [](account_settings* s) { s->stamp_tax_rate = -1; }},
      {"a T+1 switch of 2", [](account_settings* s) { s->t_plus_one = 2; }},
      {"a period of no days", [](account_settings* s) { s->period_days = 0; }},
      {"available cash above the cash", [](account_settings* s) { s->available_cash = s->cash + 1; }},
      {"negative cash", [](account_settings* s) { s->cash = -1; }},
      {"a current day outside the calendar", [](account_settings* s) { s->current_day = 100000; }},
      {"rates adding up to 10000", [](account_settings* s) {
         s->commission_rate = 9990;
         s->stamp_tax_rate = 10;
       }},
      {"a whole rate with no stamp tax", [](account_settings* s) {
         s->commission_rate = 10000;
         s->stamp_tax_rate = 0;
       }},
  };
  for (const entry& e : entries) {
    SCOPED_TRACE(e.what);
    account_settings s = before;
    e.change(&s);
    account_ops::set_settings(&s);
    account_settings now{};
    account_ops::get_settings(&now);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
  }
  account_settings sound = before;
  sound.commission_rate = 9989;  // with 10 of stamp tax, the most a sale may cost
  account_ops::set_settings(&sound);
  EXPECT_EQ(+m.settings.commission_rate, 9989);
}

TEST_F(account_day_test, cash_near_the_limits_of_64_bits_never_wraps) {
  // Run under UBSan: every sum below would overflow without its bound.
  database_module_state& m = the_module();
  m.settings.cash = m.settings.available_cash = INT64_MAX - 10;
  order_record sell = make_order(held, ORDER_SIDE_SELL, yuan(65535.25), INT32_MAX);
  sell.fill_price = sell.limit;
  m.store.write_positions({position_record{held, yuan(1), INT32_MAX, INT32_MAX}});
  apply_fill(sell);
  EXPECT_EQ(+m.settings.cash, INT64_MAX);
  EXPECT_EQ(+m.settings.available_cash, INT64_MAX);
  m.store.write_positions({position_record{held, yuan(1), INT32_MAX, INT32_MAX},
                           position_record{suspended, yuan(1), INT32_MAX, INT32_MAX}});
  replay_at(10, 1800);
  EXPECT_EQ(account_ops::get_total_assets(), INT64_MAX);
  // A buy of 2^31 - 1 shares at 65535.25 reserves its value and fees
  // without wrapping, and is refused for want of cash only when there is none.
  m.settings.available_cash = 0;
  order_record buy = make_order(held, ORDER_SIDE_BUY, yuan(65535.25), INT32_MAX);
  EXPECT_FALSE(submit_order(&buy, ORDER_ACTION_PLACE));
  take_messages();
}
