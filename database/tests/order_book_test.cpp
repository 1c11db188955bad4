// Placing and cancelling orders with their reservations, and the matching
// pass over loaded stocks, on account files and daily files made here.
#include "database/account/order_book.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <filesystem>
#include <map>
#include <thread>
#include <tuple>
#include <atomic>

#include "database/account/account_change.h"
#include "database/account/account_operations.h"
#include "database/account/day_end.h"
#include "database/account/apply_fill.h"
#include "database/account/matching_pass.h"
#include "database/account/matching_rule.h"
#include "database/module_state.h"
#include "database/tests/account_fixture.h"
#include "platform/files.h"

namespace {

constexpr std::int32_t code_a = 600000;
constexpr std::int32_t code_b = 600001;
constexpr std::int32_t suspended = 600002;  // no bar on the replay day

class order_book_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    trade_every_day(code_a, yuan(10));
    trade_every_day(code_b, yuan(20));
    std::map<day_date, price3> gap;
    for (const day_date& d : the_module().calendar.days)
      if (d != day_at(10)) gap[d] = yuan(5);
    write_daily_file(suspended, 2008, gap);
    replay_at(10, 1805);  // 10:00:05
  }

  bool place(order_record* o) { return submit_order(o, ORDER_ACTION_PLACE); }
  bool cancel(order_record o) { return submit_order(&o, ORDER_ACTION_CANCEL); }
  std::int64_t available() { return the_module().settings.available_cash; }
};

TEST_F(order_book_test, a_buy_reserves_its_value_and_is_written_with_its_stamp) {
  order_record o = make_order(code_a, ORDER_SIDE_BUY, yuan(10.05), 300);
  o.tick_cursor = 7;
  ASSERT_TRUE(place(&o));
  EXPECT_EQ(o.placed_at, schedule.moment());
  EXPECT_EQ(+o.tick_cursor, -1);
  EXPECT_EQ(available(), 10'000'000 - 301'500 - 603);  // the value and its commission
  EXPECT_EQ(+the_module().settings.cash, 10'000'000);
  EXPECT_EQ(+settings_on_disk().available_cash, available());
  const auto orders = orders_on_disk();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].placed_at, o.placed_at);
  EXPECT_EQ(+orders[0].volume, 300);
  EXPECT_GE(schedule.ensure_calls.load(), 1);  // the stock was handed to the clock
  EXPECT_TRUE(take_messages().empty());
}

TEST_F(order_book_test, refusals_change_nothing) {
  struct refusal_case {
    const char* name;
    order_record order;
    bool message;
  };
  the_module().settings.available_cash = 1'000'000;
  the_module().store.write_positions({position_record{code_b, yuan(20), 500, 500}});
  const refusal_case cases[] = {
      {"a buy one cent above available cash", make_order(code_a, ORDER_SIDE_BUY, yuan(10000.01), 1), true},
      {"a buy of no shares", make_order(code_a, ORDER_SIDE_BUY, yuan(10), 0), true},
      {"a buy of minus 100 shares", make_order(code_a, ORDER_SIDE_BUY, yuan(10), -100), true},
      {"a sell of more than is held", make_order(code_b, ORDER_SIDE_SELL, yuan(20), 600), true},
      {"a sell of a code not held", make_order(code_a, ORDER_SIDE_SELL, yuan(10), 100), true},
      {"a stock without a bar on the replay day", make_order(suspended, ORDER_SIDE_BUY, yuan(5), 100), false},
      {"a code that names no stock", make_order(-5, ORDER_SIDE_BUY, yuan(5), 100), false},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    order_record o = c.order;
    EXPECT_FALSE(place(&o));
    EXPECT_EQ(available(), 1'000'000);
    EXPECT_TRUE(the_module().pending_orders.empty());
    EXPECT_TRUE(orders_on_disk().empty());
    EXPECT_EQ(take_messages(), c.message ? std::vector<std::string>{"database: 挂单失败"} : std::vector<std::string>{});
  }
  // Without a replay moment nothing is placed either.
  schedule.answers = false;
  order_record o = make_order(code_a, ORDER_SIDE_BUY, yuan(1), 100);
  EXPECT_FALSE(place(&o));
  EXPECT_TRUE(take_messages().empty());
}

// A placement that would take a figure past what its field holds is
// refused with the figure named, and nothing changes: a position past 2^31
// shares (pending buys counted as filled), a fee past the trade record's
// 32 bits, proceeds past the cash's 64 bits.
TEST_F(order_book_test, a_placement_past_a_fields_range_is_refused_with_its_reason) {
  database_module_state& m = the_module();
  constexpr std::int64_t ample = 40'000'000'000'000;  // 400 billion yuan of cash
  struct range_case {
    const char* name;
    std::int64_t cash;
    std::vector<position_record> positions;
    std::vector<order_record> placed_first;  // accepted before the refused one
    order_record order;
    const char* reason;  // nullptr: accepted
  };
  const std::int32_t near_full = INT32_MAX - 1'000'000;  // 2,146,483,647
  const range_case cases[] = {
      {"a buy that would take the position past 2^31 shares", ample, {{code_a, yuan(10), near_full, near_full}}, {},
       make_order(code_a, ORDER_SIDE_BUY, yuan(10), 1'000'100), "的持股将超过 2147483647 股"},
      {"the same buy with room for it", ample, {{code_a, yuan(10), near_full, near_full}}, {},
       make_order(code_a, ORDER_SIDE_BUY, yuan(10), 1'000'000), nullptr},
      {"pending buys count as filled", ample, {{code_a, yuan(10), near_full - 600'000, 0}},
       {make_order(code_a, ORDER_SIDE_BUY, yuan(10), 600'000)}, make_order(code_a, ORDER_SIDE_BUY, yuan(10), 1'000'100),
       "的持股将超过 2147483647 股"},
      // 1.1e9 shares at 100.00: 1.1e13 cents, a commission of 2.2e10 cents.
      {"a buy whose commission passes 32 bits", ample, {}, {},
       make_order(code_a, ORDER_SIDE_BUY, yuan(100), 1'100'000'000), "费用将超过成交记录能记下的"},
      {"a sell whose commission passes 32 bits", ample, {{code_a, yuan(10), INT32_MAX, INT32_MAX}}, {},
       make_order(code_a, ORDER_SIDE_SELL, yuan(600), 2'000'000'000), "费用将超过成交记录能记下的"},
      {"a sell whose proceeds pass the cash's range", INT64_MAX - 50'000, {{code_a, yuan(10), 1000, 1000}}, {},
       make_order(code_a, ORDER_SIDE_SELL, yuan(10), 100), "卖出所得将使资金超出范围"},
      {"two sells whose proceeds together pass it", INT64_MAX - 150'000, {{code_a, yuan(10), 1000, 1000}},
       {make_order(code_a, ORDER_SIDE_SELL, yuan(10), 100)}, make_order(code_a, ORDER_SIDE_SELL, yuan(10), 100),
       "卖出所得将使资金超出范围"},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    m.pending_orders.clear();
    m.store.write_orders({});
    m.settings = default_account_settings(0);
    m.settings.cash = m.settings.available_cash = c.cash;
    m.store.write_settings(m.settings);
    m.store.write_positions(c.positions);
    for (order_record first : c.placed_first) ASSERT_TRUE(place(&first));
    const account_settings before = settings_on_disk();
    const std::vector<order_record> orders_before = orders_on_disk();
    order_record o = c.order;
    if (!c.reason) {
      EXPECT_TRUE(place(&o));
      EXPECT_TRUE(take_messages().empty());
      continue;
    }
    EXPECT_FALSE(place(&o));
    const auto shown = take_messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("database: 挂单失败: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(c.reason), std::string::npos) << shown[0];
    EXPECT_EQ(std::memcmp(&before, &m.settings, sizeof before), 0);
    const account_settings after = settings_on_disk();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(orders_on_disk().size(), orders_before.size());
    EXPECT_EQ(m.pending_orders.size(), orders_before.size());
  }

  // A sell fills at its limit or at a better bid: its fee is bounded by the
  // day's highest trade, not by its limit. 2e9 shares at 1.00 would cost
  // 4e8 cents of commission; at the day's 10.00, 4e9.
  m.pending_orders.clear();
  m.store.write_orders({});
  m.settings = default_account_settings(0);
  m.settings.cash = m.settings.available_cash = ample;
  m.store.write_settings(m.settings);
  m.store.write_positions({{code_a, yuan(10), INT32_MAX, INT32_MAX}});
  load_test_stock(code_a, {tick_at(1800, yuan(9)), tick_at(1900, yuan(10))});
  order_record low = make_order(code_a, ORDER_SIDE_SELL, yuan(1), 2'000'000'000);
  EXPECT_FALSE(place(&low));
  EXPECT_NE(take_messages().at(0).find("费用将超过成交记录能记下的"), std::string::npos);
  order_record fits = make_order(code_a, ORDER_SIDE_SELL, yuan(1), 200'000'000);
  EXPECT_TRUE(place(&fits));
}

TEST_F(order_book_test, a_buy_needs_available_cash_for_its_value_and_its_fees) {
  // 1,000 at 10.00: 1,000,000 and 2,000 commission; the cash for the value
  // alone would leave the account owing the fees once it fills.
  the_module().settings.available_cash = 1'000'000;
  order_record o = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 1000);
  EXPECT_FALSE(place(&o));
  EXPECT_EQ(take_messages(), std::vector<std::string>{"database: 挂单失败"});
  the_module().settings.available_cash = 1'002'000;
  ASSERT_TRUE(place(&o));
  EXPECT_EQ(available(), 0);
}

TEST_F(order_book_test, sells_reserve_available_shares_net_of_pending_sells_and_todays_buys) {
  database_module_state& m = the_module();
  m.store.write_settings(m.settings);  // T+1
  m.store.write_positions({position_record{code_a, yuan(10), 1000, 1000}});
  trade_record bought{};
  bought.code = code_a;
  bought.side = ORDER_SIDE_BUY;
  bought.volume = 200;
  m.store.append_today_trade(bought);  // 200 of the 1,000 were bought today

  order_record first = make_order(code_a, ORDER_SIDE_SELL, yuan(11), 300);
  ASSERT_TRUE(place(&first));
  EXPECT_EQ(+positions_on_disk()[0].available_volume, 1000 - 200 - 300);
  schedule.set(with_trading_time(day_at(10).to_stamp(), 1806));
  order_record too_many = make_order(code_a, ORDER_SIDE_SELL, yuan(11), 501);
  EXPECT_FALSE(place(&too_many));
  EXPECT_EQ(take_messages(), std::vector<std::string>{"database: 挂单失败"});
  order_record rest = make_order(code_a, ORDER_SIDE_SELL, yuan(11), 500);
  EXPECT_TRUE(place(&rest));
  EXPECT_EQ(+positions_on_disk()[0].available_volume, 0);
  EXPECT_EQ(available(), 10'000'000);  // sells reserve no cash

  // Cancelled, the shares are available again.
  EXPECT_TRUE(cancel(first));
  EXPECT_EQ(+positions_on_disk()[0].available_volume, 300);
  EXPECT_EQ(orders_on_disk().size(), 1u);
}

TEST_F(order_book_test, orders_of_one_second_are_cancelled_together_each_with_its_own_refund) {
  order_record small = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  order_record large = make_order(code_b, ORDER_SIDE_BUY, yuan(20), 500);
  ASSERT_TRUE(place(&small));
  ASSERT_TRUE(place(&large));  // the same replay second
  schedule.set(with_trading_time(day_at(10).to_stamp(), 1806));
  order_record later = make_order(code_a, ORDER_SIDE_BUY, yuan(9), 100);
  ASSERT_TRUE(place(&later));
  EXPECT_EQ(available(), 10'000'000 - 100'200 - 1'002'000 - 90'180);  // values and commissions

  EXPECT_TRUE(cancel(small));
  EXPECT_EQ(available(), 10'000'000 - 90'180);
  EXPECT_EQ(+settings_on_disk().available_cash, available());
  const auto left = orders_on_disk();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].placed_at, later.placed_at);
  EXPECT_FALSE(cancel(small));  // nothing of that second is left

  // A cancellation is refused like a placement when the stock has no data today.
  order_record other = later;
  other.code = suspended;
  EXPECT_FALSE(cancel(other));
  EXPECT_EQ(the_module().pending_orders.size(), 1u);
}

// Slot 40: the order at a place of the list, alone, when the record the
// caller holds is that order; refused (nothing changed) otherwise.
TEST_F(order_book_test, one_order_of_a_second_is_cancelled_alone_when_its_place_and_record_match) {
  order_record buy = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  order_record other = make_order(code_b, ORDER_SIDE_BUY, yuan(20), 500);
  ASSERT_TRUE(place(&buy));
  ASSERT_TRUE(place(&other));  // the same replay second
  ASSERT_EQ(buy.placed_at, other.placed_at);
  const std::int64_t both = available();
  const std::vector<order_record> placed = the_module().pending_orders;

  struct refusal {
    const char* why;
    int position;
    order_record record;
  };
  order_record moved = placed[1];
  moved.volume = 400;
  order_record later = placed[1];
  later.placed_at = with_trading_time(day_at(10).to_stamp(), 1806);
  const refusal refusals[] = {
      {"another order at that place", 0, placed[1]},
      {"a volume that is not the order's", 1, moved},
      {"another placement moment", 1, later},
      {"past the end", 2, placed[1]},
      {"a negative place", -2, placed[1]},
  };
  for (const refusal& r : refusals) {
    EXPECT_FALSE(cancel_pending_order(r.position, &r.record)) << r.why;
    EXPECT_EQ(the_module().pending_orders.size(), 2u) << r.why;
  }
  EXPECT_FALSE(cancel_pending_order(1, nullptr));
  EXPECT_EQ(available(), both);

  // The cursor and the fill fields move while an order waits: they play no part.
  order_record held = placed[1];
  held.tick_cursor = 77;
  EXPECT_TRUE(cancel_pending_order(1, &held));
  EXPECT_EQ(available(), both + 1'002'000);  // its own value and commission only
  EXPECT_EQ(+settings_on_disk().available_cash, available());
  const auto left = orders_on_disk();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].code, code_a);  // the other of that second stays, with its reservation
  EXPECT_FALSE(cancel_pending_order(1, &held));

  // All at once: one change, every reservation back.
  ASSERT_TRUE(place(&other));
  EXPECT_TRUE(cancel_pending_order(-1, nullptr));
  EXPECT_EQ(available(), 10'000'000);
  EXPECT_TRUE(orders_on_disk().empty());
  EXPECT_EQ(+settings_on_disk().available_cash, 10'000'000);
  EXPECT_FALSE(cancel_pending_order(-1, nullptr));  // nothing pending
}

TEST_F(order_book_test, an_order_of_another_side_is_accepted_and_ignored) {
  order_record o = make_order(code_a, 3, yuan(10), 100);
  EXPECT_TRUE(place(&o));
  EXPECT_TRUE(the_module().pending_orders.empty());
  EXPECT_EQ(available(), 10'000'000);
}

// What another thread found while the clock was asked to load a stock for
// the matching pass: whether it could take orders_lock (that is, whether
// a placement or a quote would have had to wait for the load).
std::atomic<int> g_loads_seen{0};
std::atomic<bool> g_orders_lock_free_during_load{false};

void note_load_outside_orders_lock(stock_handle*) {
  ++g_loads_seen;
  bool free = false;
  std::thread other([&] {
    free = the_module().orders_lock.try_lock();
    if (free) the_module().orders_lock.unlock();
  });
  other.join();
  g_orders_lock_free_during_load = free;
}

TEST_F(order_book_test, the_pass_loads_a_missing_stock_outside_orders_lock_and_leaves_its_order_pending) {
  order_record o = make_order(code_a, ORDER_SIDE_BUY, yuan(10.05), 100);
  ASSERT_TRUE(place(&o));
  schedule.on_ensure = &note_load_outside_orders_lock;  // loads nothing: the stock stays unloaded
  g_loads_seen = 0;
  run_matching_pass();
  schedule.on_ensure = nullptr;
  EXPECT_EQ(g_loads_seen.load(), 1);
  EXPECT_TRUE(g_orders_lock_free_during_load.load());
  ASSERT_EQ(the_module().pending_orders.size(), 1u);  // still pending, nothing filled
  EXPECT_EQ(orders_on_disk().size(), 1u);
}

TEST_F(order_book_test, pending_orders_are_copied_out) {
  int count = -1;
  EXPECT_EQ(account_ops::get_pending_orders(&count), nullptr);
  EXPECT_EQ(count, 0);
  order_record a = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  order_record b = make_order(code_b, ORDER_SIDE_BUY, yuan(20), 100);
  place(&a);
  place(&b);
  order_record* copy = account_ops::get_pending_orders(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(+copy[0].code, code_a);
  EXPECT_EQ(+copy[1].code, code_b);
  std::free(copy);
}

TEST_F(order_book_test, cancelling_everything_refunds_and_clears_todays_trades) {
  database_module_state& m = the_module();
  m.store.write_positions({position_record{code_b, yuan(20), 1000, 1000}});
  order_record buy = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 1000);
  order_record sell = make_order(code_b, ORDER_SIDE_SELL, yuan(21), 400);
  ASSERT_TRUE(place(&buy));
  ASSERT_TRUE(place(&sell));
  m.store.append_today_trade(trade_record{});
  // An order whose stock has no data today (left from earlier) is refunded too.
  order_record stale = make_order(suspended, ORDER_SIDE_BUY, yuan(5), 100);
  m.pending_orders.push_back(stale);
  m.settings.available_cash -= buy_reservation_of(stale, m.settings);

  cancel_all_orders();
  EXPECT_EQ(available(), 10'000'000);
  EXPECT_TRUE(m.pending_orders.empty());
  EXPECT_TRUE(orders_on_disk().empty());
  std::vector<trade_record> today{trade_record{}};
  ASSERT_TRUE(m.store.read_today_trades(&today));
  EXPECT_TRUE(today.empty());
  EXPECT_EQ(+positions_on_disk()[0].available_volume, 1000);
}

TEST_F(order_book_test, trading_starts_with_available_cash_in_step_with_the_orders) {
  database_module_state& m = the_module();
  m.pending_orders = {make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100), make_order(code_b, ORDER_SIDE_SELL, yuan(1), 5)};
  struct reconcile_case {
    std::int64_t cash, available, expected;
  };
  const reconcile_case cases[] = {
      // 100 at 10.00 holds back 100,000 and 200 commission.
      {1'000'000, 1'000'000, 899'800},  // a reservation lost in a crash
      {1'000'000, 899'800, 899'800},    // in step
      {1'000'000, 100, 899'800},        // a refund lost
      {50'000, 50'000, 0},              // more reserved than there is cash
  };
  for (const reconcile_case& c : cases) {
    m.settings.cash = c.cash;
    m.settings.available_cash = c.available;
    reconcile_available_cash();
    EXPECT_EQ(available(), c.expected);
    EXPECT_EQ(+settings_on_disk().available_cash, c.expected);
  }
}

// The matching pass over loaded stocks.
class matching_pass_test : public order_book_test {};

TEST_F(matching_pass_test, a_fill_leaves_the_book_and_is_booked) {
  load_test_stock(code_a, {tick_at(1800, yuan(10.2)), tick_at(1810, yuan(10.2), yuan(10.21)),
                           tick_at(1830, yuan(10.1), yuan(10.11)), tick_at(1900, yuan(9))});
  order_record buy = make_order(code_a, ORDER_SIDE_BUY, yuan(10.15), 1000);
  order_record never = make_order(code_b, ORDER_SIDE_BUY, yuan(30), 100);  // its stock is not loaded
  ASSERT_TRUE(place(&buy));
  ASSERT_TRUE(place(&never));

  schedule.set(with_trading_time(day_at(10).to_stamp(), 1829));
  run_matching_pass();
  database_module_state& m = the_module();
  ASSERT_EQ(m.pending_orders.size(), 2u);
  EXPECT_EQ(+m.pending_orders[0].tick_cursor, 2);  // started at 1810 (the first after 10:00:05), stopped at 1830

  schedule.set(with_trading_time(day_at(10).to_stamp(), 1830));
  run_matching_pass();
  ASSERT_EQ(m.pending_orders.size(), 1u);
  EXPECT_EQ(+m.pending_orders[0].code, code_b);
  EXPECT_EQ(orders_on_disk().size(), 1u);
  // Filled at the best ask 10.11, below the limit: 1,011,000 + 2,022 commission.
  EXPECT_EQ(+m.settings.cash, 10'000'000 - 1'013'022);
  EXPECT_EQ(+m.settings.available_cash, 10'000'000 - 1'013'022 - 300'600);  // the other buy's value and commission
  std::vector<trade_record> history;
  m.store.read_history(0, 0xffffffff, &history);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].fill_price, yuan(10.11));
  EXPECT_EQ(history[0].filled_at, with_trading_time(day_at(10).to_stamp(), 1830));
  const auto positions = positions_on_disk();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(+positions[0].total_volume, 1000);
  EXPECT_EQ(+positions[0].available_volume, 0);  // T+1
}

TEST_F(matching_pass_test, at_fifteen_hundred_every_order_is_cancelled_and_refunded) {
  load_test_stock(code_a, {tick_at(1800, yuan(10))});
  order_record a = make_order(code_a, ORDER_SIDE_BUY, yuan(9), 1000);
  order_record b = make_order(code_b, ORDER_SIDE_BUY, yuan(19), 1000);
  ASSERT_TRUE(place(&a));
  ASSERT_TRUE(place(&b));
  the_module().store.append_today_trade(trade_record{});
  schedule.set(with_trading_time(day_at(10).to_stamp(), 14400));
  run_matching_pass();
  EXPECT_TRUE(the_module().pending_orders.empty());
  EXPECT_TRUE(orders_on_disk().empty());
  EXPECT_EQ(available(), 10'000'000);
  // Later passes at 15:00 find nothing and change nothing.
  const account_settings before = settings_on_disk();
  run_matching_pass();
  run_matching_pass();
  EXPECT_EQ(+settings_on_disk().available_cash, +before.available_cash);
  EXPECT_TRUE(the_module().pending_orders.empty());
}

TEST_F(matching_pass_test, a_pass_without_a_replay_moment_does_nothing) {
  load_test_stock(code_a, {tick_at(1800, yuan(1))});
  order_record a = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  ASSERT_TRUE(place(&a));
  EXPECT_EQ(+a.tick_cursor, 1);  // after the one trade the quote had shown
  schedule.answers = false;
  run_matching_pass();
  EXPECT_EQ(the_module().pending_orders.size(), 1u);
  EXPECT_EQ(+the_module().pending_orders[0].tick_cursor, 1);
}

TEST_F(matching_pass_test, an_order_meets_only_trades_made_after_it) {
  // 480 trades: the proportional estimate for 10:00:05 lands on trade 60,
  // after the placement; the trade before it (10:00:02) is below the limit.
  std::vector<tick_record> ticks;
  for (int i = 0; i < 60; ++i) ticks.push_back(tick_at(1743 + i, i == 59 ? yuan(9) : yuan(11), yuan(9)));
  ticks.push_back(tick_at(1866, yuan(9.5), yuan(9.5)));
  for (int i = 61; i < 480; ++i) ticks.push_back(tick_at(1806 + i, yuan(11)));
  load_test_stock(code_a, ticks);
  order_record buy = make_order(code_a, ORDER_SIDE_BUY, yuan(10), 100);
  ASSERT_TRUE(place(&buy));  // at 10:00:05
  EXPECT_EQ(+buy.tick_cursor, 60);
  schedule.set(with_trading_time(day_at(10).to_stamp(), 1900));
  run_matching_pass();
  std::vector<trade_record> history;
  the_module().store.read_history(0, 0xffffffff, &history);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].fill_price, yuan(9.5));
  EXPECT_EQ(history[0].filled_at, with_trading_time(day_at(10).to_stamp(), 1866));
}

// A pass keeps its grouping of the orders while nothing changes; whatever
// changes between two passes must not hide a trade that fills.
TEST_F(matching_pass_test, a_change_between_passes_never_hides_a_fill) {
  // Trades every 10 seconds from 10:00:10 at 10.00, one at 9.80 at 10:10:00.
  std::vector<tick_record> ticks;
  for (int t = 1810; t <= 2400; t += 10) ticks.push_back(tick_at(t, t == 2400 ? yuan(9.8) : yuan(10)));
  load_test_stock(code_a, ticks);
  database_module_state& m = the_module();
  auto at = [&](int t) { schedule.set(with_trading_time(day_at(10).to_stamp(), t)); };
  auto filled_at = [&]() {
    std::vector<trade_record> history;
    m.store.read_history(0, 0xffffffff, &history);
    return history.empty() ? -1 : trading_seconds_of(history.back().filled_at);
  };

  // Two buys of one stock: 9.50 and 9.60, both below every trade so far.
  order_record low = make_order(code_a, ORDER_SIDE_BUY, yuan(9.5), 100);
  order_record other = make_order(code_a, ORDER_SIDE_BUY, yuan(9.6), 100);
  at(1900);  // placed in two seconds, so that one can be cancelled alone
  ASSERT_TRUE(place(&low));
  at(1901);
  ASSERT_TRUE(place(&other));
  at(2000);
  run_matching_pass();
  at(2100);
  run_matching_pass();
  ASSERT_EQ(m.pending_orders.size(), 2u);

  // The 9.50 order is replaced by one of the same stock at 9.90, in the
  // same place of the list: the trade at 9.80 is below its limit.
  ASSERT_TRUE(cancel(low));
  order_record high = make_order(code_a, ORDER_SIDE_BUY, yuan(9.9), 100);
  ASSERT_TRUE(place(&high));
  at(2400);
  run_matching_pass();
  EXPECT_EQ(filled_at(), 2400);
  ASSERT_EQ(m.pending_orders.size(), 1u);
  EXPECT_EQ(m.pending_orders[0].limit, yuan(9.6));

  // The same orders back with their first cursors and the moment earlier
  // than the last pass's (as after a restore): the 9.80 trade still fills
  // the 9.90 buy once the replay reaches it.
  const order_record kept = m.pending_orders[0];
  m.pending_orders = {kept};
  m.store.write_orders(m.pending_orders);
  at(2300);
  run_matching_pass();
  EXPECT_EQ(m.pending_orders.size(), 1u);
  order_record again = kept;
  again.limit = yuan(9.9);
  again.tick_cursor = 0;
  m.pending_orders = {again};
  at(2390);
  run_matching_pass();
  at(2400);
  run_matching_pass();
  EXPECT_TRUE(m.pending_orders.empty());
}

// Passes at uneven moments over orders of two stocks placed between them,
// several per stock on both sides, fill exactly as the matching rule run on
// each order alone from its first cursor: the same orders, at the same
// trades and prices.
TEST_F(matching_pass_test, passes_fill_as_the_rule_on_each_order_alone) {
  std::mt19937 gen(20261220);
  struct stock_ticks {
    std::int32_t code;
    std::vector<tick_record> ticks;
  };
  stock_ticks stocks[2] = {{code_a, {}}, {code_b, {}}};
  for (stock_ticks& s : stocks) {
    int cents = s.code == code_a ? 1000 : 2000;
    for (int t = 1806; t < 5400; t += int(gen() % 4)) {  // a quarter share the second before
      cents += int(gen() % 5) - 2;
      s.ticks.push_back(tick_at(t, price3::from_cents(cents), price3::from_cents(cents + 1),
                                price3::from_cents(cents - 1)));
    }
    load_test_stock(s.code, s.ticks);
  }
  database_module_state& m = the_module();
  m.store.write_positions({position_record{code_a, yuan(10), 1'000'000, 1'000'000},
                           position_record{code_b, yuan(20), 1'000'000, 1'000'000}});

  struct fill {
    std::int32_t code, side, cents, at;
    bool operator<(const fill& o) const {
      return std::tie(code, side, cents, at) < std::tie(o.code, o.side, o.cents, o.at);
    }
    bool operator==(const fill& o) const = default;
  };
  std::vector<order_record> placed;
  int t = 1805;
  while (t < 5300) {
    t += int(gen() % 30);
    schedule.set(with_trading_time(day_at(10).to_stamp(), t));
    if (gen() % 3 == 0) {
      stock_ticks& s = stocks[gen() % 2];
      // The limit within a few cents of the last trade so far.
      int last = s.code == code_a ? 1000 : 2000;
      for (const tick_record& k : s.ticks)
        if (int(k.time) <= t) last = int(k.price.in_cents());
      const bool buy = gen() % 2 == 0;
      order_record o = make_order(s.code, buy ? ORDER_SIDE_BUY : ORDER_SIDE_SELL,
                                  price3::from_cents(last + int(gen() % 9) - 4), 100);
      if (place(&o)) placed.push_back(o);
    }
    if (gen() % 2 == 0) run_matching_pass();
  }
  schedule.set(with_trading_time(day_at(10).to_stamp(), 5400));
  run_matching_pass();

  std::vector<fill> expected;
  for (order_record o : placed) {
    const std::vector<tick_record>& ticks = (o.code == code_a ? stocks[0] : stocks[1]).ticks;
    if (match_order(&o, ticks.data(), ticks.size(), 5400, day_at(10).to_stamp()))
      expected.push_back({o.code, o.side, int(o.fill_price.in_cents()), trading_seconds_of(o.filled_at)});
  }
  std::vector<trade_record> history;
  m.store.read_history(0, 0xffffffff, &history);
  std::vector<fill> got;
  for (const trade_record& r : history)
    got.push_back({r.code, r.side, int(r.fill_price.in_cents()), trading_seconds_of(r.filled_at)});
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  ASSERT_GT(placed.size(), 40u);
  ASSERT_GT(expected.size(), 10u);  // enough fills to tell
  ASSERT_LT(expected.size(), placed.size());  // and orders left pending
  EXPECT_EQ(got, expected);
  EXPECT_EQ(m.pending_orders.size(), placed.size() - expected.size());
}

}  // namespace

// A full disk while the account changes: nothing changes, in memory or on
// disk, and the person is told which file and why; the replay's changes
// wait (no fill, no day end, no placement) until the space is back, when
// the waiting change is written whole.
class full_disk_test : public matching_pass_test {
 protected:
  void SetUp() override {
    matching_pass_test::SetUp();
    control = dir / "disk";
    setenv("TARSEL_TEST_FAULT_FILE", control.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARSEL_TEST_FAULT_FILE");
    matching_pass_test::TearDown();
  }
  void disk_full(bool full) { dir.write("disk", full ? "ENOSPC" : ""); }
  std::string file_bytes(const char* kind) {
    std::string bytes;
    platform::read_whole_file(the_module().store.file_path(kind), &bytes);
    return bytes;
  }
  std::map<std::string, std::string> account_files_now() {
    std::map<std::string, std::string> all;
    for (const char* kind : {"setting", "oders", "stock", "histrade", "todaytrade", "moneyqx", "qxdates", "moment"})
      all[kind] = file_bytes(kind);
    return all;
  }
  std::string control;
};

TEST_F(full_disk_test, a_fill_that_cannot_be_written_waits_and_is_written_once_space_is_back) {
  load_test_stock(code_a, {tick_at(1800, yuan(10.2)), tick_at(1830, yuan(10.1), yuan(10.11))});
  order_record buy = make_order(code_a, ORDER_SIDE_BUY, yuan(10.15), 1000);
  ASSERT_TRUE(place(&buy));
  database_module_state& m = the_module();
  const account_settings before = m.settings;
  const std::map<std::string, std::string> files = account_files_now();
  take_messages();

  disk_full(true);
  schedule.set(with_trading_time(day_at(10).to_stamp(), 1830));
  run_matching_pass();
  // Nothing changed, and the person knows why.
  EXPECT_TRUE(account_write_awaiting());
  EXPECT_EQ(m.pending_orders.size(), 1u);
  EXPECT_EQ(+m.settings.cash, +before.cash);
  EXPECT_EQ(+m.settings.available_cash, +before.available_cash);
  EXPECT_EQ(account_files_now(), files);
  const std::vector<std::string> told = take_messages();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("_alice.db"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("磁盘已满"), std::string::npos) << told[0];
  EXPECT_NE(account_write_message().find("磁盘已满"), std::string::npos);

  // While it waits: no placement, no further fill, no day end.
  order_record more = make_order(code_a, ORDER_SIDE_BUY, yuan(10.15), 100);
  EXPECT_FALSE(place(&more));
  run_matching_pass();
  const int index = m.calendar.index.load();
  close_trading_day();
  EXPECT_EQ(m.calendar.index.load(), index);
  EXPECT_EQ(m.pending_orders.size(), 1u);
  EXPECT_EQ(account_files_now(), files);
  EXPECT_TRUE(retry_account_write(true));  // still full

  // Space again: the next try writes the fill whole, and memory follows.
  disk_full(false);
  take_messages();
  EXPECT_FALSE(retry_account_write(true));
  EXPECT_FALSE(account_write_awaiting());
  EXPECT_EQ(account_write_message(), "");
  EXPECT_EQ(m.pending_orders.size(), 0u);
  EXPECT_EQ(orders_on_disk().size(), 0u);
  EXPECT_EQ(+m.settings.cash, 10'000'000 - 1'013'022);
  EXPECT_EQ(+settings_on_disk().cash, 10'000'000 - 1'013'022);
  EXPECT_EQ(settings_on_disk().available_cash, m.settings.available_cash);
  ASSERT_EQ(positions_on_disk().size(), 1u);
  EXPECT_EQ(+positions_on_disk()[0].total_volume, 1000);
  EXPECT_EQ(file_bytes("histrade").size(), sizeof(trade_record));
  EXPECT_FALSE(std::filesystem::exists(the_module().store.file_path("journal")));
  EXPECT_EQ(take_messages(), std::vector<std::string>{"提示: 账户文件已写入, 账户恢复正常"});
}

TEST_F(full_disk_test, a_day_end_that_cannot_be_written_leaves_the_day_open_until_it_is) {
  database_module_state& m = the_module();
  m.settings.period_start_day = m.calendar.index.load();  // the day end is not the period's
  m.settings.period_days = 5;
  ASSERT_TRUE(m.store.write_settings(m.settings));
  order_record buy = make_order(code_a, ORDER_SIDE_BUY, yuan(9.5), 100);  // never fills: cancelled at the end
  ASSERT_TRUE(place(&buy));
  const account_settings before = m.settings;
  const int index = m.calendar.index.load();
  const std::map<std::string, std::string> files = account_files_now();

  disk_full(true);
  close_trading_day();
  EXPECT_TRUE(account_write_awaiting());
  EXPECT_EQ(m.calendar.index.load(), index);
  EXPECT_EQ(m.pending_orders.size(), 1u);
  EXPECT_EQ(+m.settings.available_cash, +before.available_cash);
  EXPECT_EQ(+m.settings.last_closed_day, +before.last_closed_day);
  EXPECT_EQ(account_files_now(), files);

  disk_full(false);
  EXPECT_FALSE(retry_account_write(true));
  EXPECT_EQ(m.calendar.index.load(), index + 1);
  EXPECT_EQ(m.pending_orders.size(), 0u);
  EXPECT_EQ(+m.settings.available_cash, +m.settings.cash);
  EXPECT_EQ(m.store.read_fund_curve(nullptr), 1);
  std::vector<fund_date_record> dates;
  ASSERT_TRUE(m.store.read_fund_dates(&dates));
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0].date_key, std::uint32_t(day_at(10).key()));
  EXPECT_EQ(+settings_on_disk().current_day, index + 1);
}
