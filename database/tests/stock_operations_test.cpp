// The stock operations of the database table over market files made from
// tables: handles and their states, quotes with the book's volume changes,
// ticks up to a moment, the price now, float shares, refreshing and
// freeing every stock, the ex-rights day.
#include "database/stocks/stock_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "database/book_block.h"
#include "database/chart_info.h"
#include "database/account/ex_rights_day.h"
#include "database/module_state.h"
#include "database/quote_header.h"
#include "database/stocks/stock_cache.h"
#include "database/tests/stock_scenario.h"
#include "database/trading_seconds.h"

namespace {

using namespace stock_scenario;
using stock_fixture::tick;

// Each test gets a new world holding the shared scenario plus 000002, a stock small enough to work
// out by hand.
class stock_operations : public ::testing::Test {
 protected:
  void SetUp() override {
    write(world);
    // 000002: three trades with moving books.
    world.files.ticks("000002", replay_day, {tick(0, 1000, 100, 'B', 0), tick(3, 1001, 200, 'S', 5), tick(9, 1001, 300, 'B', 7)});
    // The day before and the replay day itself, whose volume of 600 is the sum of the three
    // trades.
    world.files.daily("000002", 2009, {stock_fixture::daily(day_date::make(2009, 3, 3), 990, 995, 999, 980, 5000),
                                       stock_fixture::daily(replay_day, 1000, 1001, 1001, 1000, 600)});
  }

  // Returns the handle whether or not the load found its data, so tests can also look at the
  // failed states.
  stock_handle* loaded(const char* code) {
    stock_handle* handle = stock_ops::get_stock_handle(code);
    stock_ops::load_stock(handle);
    return handle;
  }
  // The clock has to move first, because refresh_all_stock brings the quotes to the moment the
  // clock gives. 3 means 9:30:03.
  void replay_to(int seconds) {
    world.set_moment(with_trading_time(replay_day.to_stamp(), seconds));
    stock_ops::refresh_all_stock();
  }

  stock_world world;
};

// Codes are cut to 7 characters and compared without case, so "sh60000x", "SH60000" and "SH60000Y"
// share one handle, whose text reads "sh60000".
TEST_F(stock_operations, one_handle_per_code_text_compared_without_case) {
  stock_handle* a = stock_ops::get_stock_handle("000001");
  EXPECT_EQ(stock_ops::get_stock_handle("000001"), a);
  EXPECT_NE(stock_ops::get_stock_handle("000002"), a);
  stock_handle* text = stock_ops::get_stock_handle("sh60000x");  // 7 characters kept
  EXPECT_EQ(stock_ops::get_stock_handle("SH60000"), text);
  EXPECT_STREQ(+stock_ops::get_stock_handle("SH60000Y")->code, "sh60000");
  // Asking twice for the same code leaves `requested` at 1; it does not count the calls.
  EXPECT_EQ(a->requested.load(), 1);
  EXPECT_EQ(stock_ops::get_stock_handle(nullptr), nullptr);
}

// The states in turn: 4 for a null handle or one never requested, 3 for requested but not loaded,
// 0 for loaded, 1 for missing data on the replay day, 2 for a stock listed only later.
TEST_F(stock_operations, handle_states) {
  // Made on the stack, not by get_stock_handle, so it was never marked as requested.
  stock_handle never{};
  EXPECT_EQ(stock_ops::get_handle_state(&never), 4);
  EXPECT_EQ(stock_ops::get_handle_state(nullptr), 4);
  EXPECT_EQ(stock_ops::get_handle_state(stock_ops::get_stock_handle("000001")), 3);
  EXPECT_EQ(stock_ops::get_handle_state(loaded("000001")), 0);
  world.markets.markets[7] = 1;  // no file at all: the replay day is missing
  // A daily bar for the replay day is not enough: this test writes no ticks for 000007, and the
  // state is 1.
  world.files.daily("000007", 2009, {quiet_daily(replay_day, 100)});
  EXPECT_EQ(stock_ops::get_handle_state(loaded("000007")), 1);
  // Listed on 1 May, after the replay day of 4 March.
  world.set_listing(600000, day_date::make(2009, 5, 1));
  EXPECT_EQ(stock_ops::get_handle_state(loaded("600000")), 2);
}

TEST_F(stock_operations, get_quote_copies_the_quote_and_the_book_changes) {
  quote_header header{};
  book_block book{};
  // The handle exists but nothing is loaded, so there is no quote to copy.
  EXPECT_FALSE(stock_ops::get_quote(stock_ops::get_stock_handle("000002"), &book, &header));
  stock_handle* handle = loaded("000002");  // at 9:30:00: the first trade
  ASSERT_TRUE(stock_ops::get_quote(handle, &book, &header));
  EXPECT_EQ(+header.code, 2);
  EXPECT_EQ(header.last, price3::make(10, 0));
  EXPECT_EQ(book.trade_now, 1);
  EXPECT_EQ(+book.tick.volume, 100);
  EXPECT_EQ(book.price_changed, 0);  // the first tick has nothing to compare with
  for (int i = 0; i < 5; ++i) EXPECT_EQ(+book.bid_changes[i], 0);

  replay_to(3);
  ASSERT_TRUE(stock_ops::get_quote(handle, &book, &header));
  EXPECT_EQ(book.trade_now, 1);
  EXPECT_EQ(book.price_changed, 1);
  EXPECT_EQ(+book.tick.time, 3);
  // Bids moved up a cent: level 1 is new, the others lost the old level's volume.
  const std::int32_t bids[] = {105, 105, 105, 105, 105};
  // Changes are matched by price, not by level. Asks went from 1001..1005 to 1002..1006: at 1002
  // the volume fell from 200 to 105, giving -95, and 1006 was not in the old book, so its full 505
  // counts. For the bids, 1000 went from 100 to 205, giving 105.
  const std::int32_t asks[] = {-95, -95, -95, -95, 505};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(+book.bid_changes[i], bids[i]) << i;
    EXPECT_EQ(+book.ask_changes[i], asks[i]) << i;
  }
  EXPECT_EQ(+header.volume, 300);
  // The trade marked 'B' counts as outer volume, the one marked 'S' as inner.
  EXPECT_EQ(+header.outer_volume, 100);
  EXPECT_EQ(+header.inner_volume, 200);
  EXPECT_EQ(+header.average_volume_per_minute, 0);

  replay_to(5);  // between two trades: no trade now, no changes
  ASSERT_TRUE(stock_ops::get_quote(handle, &book, &header));
  EXPECT_EQ(book.trade_now, 0);
  EXPECT_EQ(book.price_changed, 0);
  // The last trade stays in the quote; only the flags say that nothing happened at this second.
  EXPECT_EQ(+book.tick.time, 3);
  replay_to(9);  // same price as before
  ASSERT_TRUE(stock_ops::get_quote(handle, &book, &header));
  EXPECT_EQ(book.price_changed, 0);
  // The prices stand still, so each level is compared with itself: 107 - 105 = 2.
  EXPECT_EQ(+book.bid_changes[0], 2);

  const std::vector<std::string> lines = world.debug_lines();
  // rfind with position 0 matches only at the start of a line, so whatever follows the prefix may
  // vary.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("read_by_time ", 0) == 0; }),
            lines.end());
}

TEST_F(stock_operations, get_quote_of_a_stock_without_the_days_data) {
  world.markets.markets[7] = 1;
  world.files.daily("000007", 2009, {quiet_daily(replay_day, 100)});
  quote_header header{};
  book_block book{};
  // A leftover value, to show that a failed get_quote still resets the header and fills in code
  // and state.
  header.volume = 5;
  EXPECT_FALSE(stock_ops::get_quote(loaded("000007"), &book, &header));
  EXPECT_EQ(header.present, 1);
  EXPECT_EQ(+header.code, 7);
  EXPECT_EQ(+header.state, STOCK_DATA_MISSING);
  EXPECT_EQ(+header.volume, 0);
}

TEST_F(stock_operations, get_ticks_until_copies_the_days_ticks_up_to_the_moment) {
  stock_handle* handle = loaded("000002");
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int count = -1;
  EXPECT_EQ(stock_ops::get_ticks_until(handle, date_stamp::make(2009, 3, 4, 9, 29, 59), &count), nullptr);
  EXPECT_EQ(count, 0);
  // A second after 9:30 and the number of ticks expected by then: 5 lies between the trades at 3
  // and 9, and 59 is after the last one.
  struct until_case {
    unsigned second;
    int count;
  };
  for (const until_case& c : {until_case{0, 1}, until_case{5, 2}, until_case{9, 3}, until_case{59, 3}}) {
    tick_record* ticks = stock_ops::get_ticks_until(handle, date_stamp::make(2009, 3, 4, 9, 30, c.second), &count);
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(count, +c.count);
    // The trades have volumes 100, 200 and 300, so the last tick copied has 100 times the count.
    EXPECT_EQ(+ticks[count - 1].volume, 100 * count);
    // The caller owns the copy and releases it with free.
    std::free(ticks);
  }
  // This handle was never loaded, so there are no ticks to copy.
  EXPECT_EQ(stock_ops::get_ticks_until(stock_ops::get_stock_handle("000001"), date_stamp::make(2009, 3, 4, 10, 0, 0), &count),
            nullptr);
}

TEST_F(stock_operations, get_price_now_from_the_ticks_or_the_days_before) {
  world.set_moment(date_stamp::make(2009, 3, 4, 9, 30, 2));
  const price3 first_trade = stock_ops::get_price_now(2);  // loads it through the clock
  EXPECT_GE(world.clock.ensure_calls.load(), 1);
  EXPECT_EQ(first_trade, price3::make(10, 0));  // the 9:30:00 trade
  world.set_moment(date_stamp::make(2009, 3, 4, 9, 30, 8));
  // Only the clock was moved, without refresh_all_stock, so the price is looked up for the moment
  // itself: the trade of 9:30:03.
  EXPECT_EQ(stock_ops::get_price_now(2), price3::make(10, 1));
  // 000001 trades first at 9:30:05: at 9:30:00 the day before's close.
  world.set_moment(date_stamp::make(2009, 3, 4, 9, 30, 0));
  const daily_record previous =
      stock_fixture::daily_bar_of(day_date::make(2009, 3, 3), ticks_of("000001", day_date::make(2009, 3, 3)));
  EXPECT_EQ(stock_ops::get_price_now(1), previous.bar.close);
  const std::vector<tick_record> ticks = ticks_of("000001", replay_day);
  // Covers both ends and the middle of the day, at the second of the trade and one second later.
  // The later check relies on no trade at another price following within that second.
  for (std::size_t i : {std::size_t(0), std::size_t(1), ticks.size() / 2, ticks.size() - 2, ticks.size() - 1}) {
    world.set_moment(with_trading_time(replay_day.to_stamp(), ticks[i].time));
    EXPECT_EQ(stock_ops::get_price_now(1), ticks[i].price) << i;
    world.set_moment(with_trading_time(replay_day.to_stamp(), ticks[i].time + 1));
    EXPECT_EQ(stock_ops::get_price_now(1), ticks[i].price) << i;
  }
  // An unknown code gives a zero price instead of an error.
  EXPECT_EQ(stock_ops::get_price_now(999999), price3{});  // no such stock
}

// A share count holds from its own date until the next record: 50000 on 2 March, even in the
// afternoon, and 60000 from 3 March. Before the first record, and for the index 399001, the answer
// is 0.
TEST_F(stock_operations, float_shares_of_a_loaded_stock_on_a_date) {
  EXPECT_EQ(stock_ops::get_float_shares("000001", date_stamp::make(2009, 3, 4)), 0);  // not loaded
  loaded("000001");
  EXPECT_EQ(stock_ops::get_float_shares("000001", date_stamp::make(2009, 3, 2, 14, 0, 0)), 50000);
  EXPECT_EQ(stock_ops::get_float_shares("000001", date_stamp::make(2009, 3, 3)), 60000);
  EXPECT_EQ(stock_ops::get_float_shares("000001", date_stamp::make(2007, 12, 31)), 0);
  loaded("399001");
  EXPECT_EQ(stock_ops::get_float_shares("399001", date_stamp::make(2009, 3, 4)), 0);
}

TEST_F(stock_operations, refresh_all_stock_moves_every_quote_and_free_drops_them) {
  stock_handle* a = loaded("000001");
  stock_handle* b = loaded("399001");
  // 7200 is the middle of the 14400 trading seconds, the end of the morning session.
  replay_to(7200);
  quote_header header{};
  book_block book{};
  for (stock_handle* h : {a, b}) {
    ASSERT_TRUE(stock_ops::get_quote(h, &book, &header));
    EXPECT_LE(+header.time, 7200);
    // The quote carries the time of its last tick, which may lie a little before the moment asked
    // for.
    EXPECT_GT(+header.time, 7000);
  }
  // The loop ends with the handle of 399001, so the header still holds the index quote here.
  EXPECT_FLOAT_EQ(+header.turnover, 0.0f);  // the index
  // When the clock gives no moment, a refresh must leave the quotes as they were, neither clearing
  // nor moving them.
  world.clock.answers = false;  // no moment: nothing moves
  stock_ops::refresh_all_stock();
  ASSERT_TRUE(stock_ops::get_quote(a, &book, &header));
  EXPECT_GT(+header.time, 7000);

  stock_ops::free_all_fenshi_stock();
  // Freeing clears the data pointer inside the handle while the handle stays valid. Callers may
  // keep a handle across this call, but not the data behind it.
  EXPECT_EQ(a->data.load(), nullptr);
  EXPECT_EQ(b->data.load(), nullptr);
  EXPECT_FALSE(stock_ops::get_quote(a, &book, &header));
  EXPECT_EQ(stock_ops::get_handle_state(a), 3);
  const std::vector<std::string> lines = world.debug_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "free_all_fenshi_stock"), lines.end());
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("refresh_all_stock  ", 0) == 0; }),
            lines.end());
  // Loaded again, the same handle points at the new data.
  EXPECT_EQ(loaded("000001"), a);
  EXPECT_NE(a->data.load(), nullptr);
}

// Only an action dated on the replay day itself counts: 000001 has one besides an older one from
// 2008, while the action of 600000 falls a day later.
TEST_F(stock_operations, the_ex_rights_day_of_a_code) {
  world.files.actions("000001", {stock_fixture::action(day_date::make(2008, 6, 2), EX_DIVIDE, 2),
                                 stock_fixture::action(replay_day, EX_SUBTRACT, 0.2)});
  world.files.actions("600000", {stock_fixture::action(day_date::make(2009, 3, 5), EX_SUBTRACT, 0.2)});
  EXPECT_TRUE(is_ex_rights_day("000001"));  // loaded through the clock first
  // The question alone loaded the stock, as no test step did so before.
  EXPECT_NE(stock_ops::get_stock_handle("000001")->data.load(), nullptr);
  EXPECT_FALSE(is_ex_rights_day("600000"));
  EXPECT_FALSE(is_ex_rights_day("399001"));
  EXPECT_FALSE(is_ex_rights_day("123456"));  // nothing to load
}

}  // namespace
