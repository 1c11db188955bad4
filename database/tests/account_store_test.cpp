// The account files: layouts, read and write styles, the availability rule.
#include "database/account/account_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::scratch_dir;

// Drives an account_store on a scratch directory and checks its return values, the records it
// reads back and the files it leaves on disk. The helpers build orders and trades with fixed
// contents, and the fixture opens the store in a data directory for user alice. A test writes
// through the store, or plants raw bytes under the same file name, then reads back through the
// store. The user name selects the files, so set_user has to come before the operations it is
// meant for. Order fees are non-zero here so that a test can see them cleared on reading.
order_record order(std::int32_t code, std::int32_t side, std::int32_t volume, unsigned second = 0) {
  order_record o{};
  o.code = code;
  o.side = side;
  o.limit = price3{10, 5};
  o.volume = volume;
  o.placed_at = date_stamp::make(2009, 3, 2, 10, 0, second);
  o.tick_cursor = -1;
  o.commission = 99;
  o.stamp_tax = 77;
  return o;
}

// The amount is volume times 1000 cents, matching the fixed price of 10.00: 100 shares give
// 100000. Fields not set here stay zero.
trade_record trade(std::int32_t code, std::int32_t side, std::int32_t volume, std::uint32_t date_key) {
  trade_record t{};
  t.code = code;
  t.side = side;
  t.volume = volume;
  t.fill_price = price3{10, 0};
  t.amount = std::int64_t(volume) * 1000;
  t.trade_date = date_key;
  return t;
}

// Packs a date so that numeric order is calendar order, since month and day stay below 256. 2
// March 2009 is 2009 * 65536 + 3 * 256 + 2 = 131662594.
constexpr std::uint32_t key(unsigned y, unsigned m, unsigned d) { return y * 65536 + m * 256 + d; }

class account_store_test : public ::testing::Test {
 protected:
  // The directory must exist before the first write, because the store does not create it. A user
  // must be set too: with an empty name the operations fail.
  account_store_test() : store(dir.path() + "data/") {
    std::filesystem::create_directories(dir / "data");
    store.set_user("alice");
  }
  // Sorted, because a directory iterator gives names in no fixed order and the tests compare whole
  // lists.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "data")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Must stay declared before the store: members are initialized in declaration order, and the
  // store's path is taken from this directory.
  scratch_dir dir;
  account_store store;
};

TEST_F(account_store_test, file_names_are_kind_underscore_user_in_the_data_directory) {
  EXPECT_EQ(store.file_path("setting"), dir / "data/setting_alice.db");
  EXPECT_TRUE(store.write_settings(default_account_settings(7)));
  EXPECT_TRUE(store.write_orders({order(600000, 1, 100)}));
  // An empty list still creates the file, with a length of 0 bytes, so a user without positions
  // differs from one whose file is missing.
  EXPECT_TRUE(store.write_positions({}));
  EXPECT_TRUE(store.append_history(trade(600000, 1, 100, key(2009, 3, 2))));
  EXPECT_TRUE(store.append_today_trade(trade(600000, 1, 100, key(2009, 3, 2))));
  store.append_fund_point(10'000'000);
  EXPECT_EQ(files(), (std::vector<std::string>{"histrade_alice.db", "moneyqx_alice.db", "oders_alice.db",
                                               "setting_alice.db", "stock_alice.db", "todaytrade_alice.db"}));
  // The files hold bare records with no header, so one record gives the file size: 45 bytes for
  // settings, 42 for an order, 41 for a trade and 8 for a fund point. A field added to a record,
  // or padding, shows up here.
  EXPECT_EQ(std::filesystem::file_size(dir / "data/setting_alice.db"), 45u);
  EXPECT_EQ(std::filesystem::file_size(dir / "data/oders_alice.db"), 42u);
  EXPECT_EQ(std::filesystem::file_size(dir / "data/stock_alice.db"), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir / "data/histrade_alice.db"), 41u);
  EXPECT_EQ(std::filesystem::file_size(dir / "data/moneyqx_alice.db"), 8u);
}

TEST_F(account_store_test, settings_read_back_only_as_a_whole_record) {
  account_settings out = default_account_settings(1);
  EXPECT_FALSE(store.read_settings(&out));  // missing
  const account_settings written = default_account_settings(42);
  ASSERT_TRUE(store.write_settings(written));
  ASSERT_TRUE(store.read_settings(&out));
  EXPECT_EQ(std::memcmp(&out, &written, sizeof out), 0);

  // A short file must leave the caller's record as it was, not half filled; the day 5 set below
  // shows that.
  dir.write("data/setting_alice.db", std::string(44, '\1'));  // one byte short
  account_settings untouched = default_account_settings(5);
  EXPECT_FALSE(store.read_settings(&untouched));
  EXPECT_EQ(+untouched.current_day, 5);
}

TEST_F(account_store_test, orders_files_yield_whole_records_with_fees_cleared) {
  ASSERT_TRUE(store.write_orders({order(600000, 1, 100, 1), order(1, 2, 200, 2)}));
  std::string bytes = dir.read("data/oders_alice.db");
  // 84 bytes are exactly two orders of 42; 90 and 100 leave tails of 6 and 16 bytes, which must be
  // dropped without failing the read.
  for (std::size_t size : {84u, 90u, 100u}) {
    SCOPED_TRACE(size);
    std::string content = bytes + std::string(size - 84, '\xee');
    dir.write("data/oders_alice.db", content);
    std::vector<order_record> read{order(5, 1, 1)};  // reading appends
    ASSERT_TRUE(store.read_orders(&read));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(+read[1].code, 600000);
    EXPECT_EQ(+read[2].volume, 200);
    // Both orders were written with a commission of 99 and a stamp tax of 77.
    EXPECT_EQ(+read[1].commission, 0);
    EXPECT_EQ(+read[2].stamp_tax, 0);
  }
}

// Of the 1000 shares, the pending sell takes 300 and, under T+1, today's buy another 200: 500
// remain, or 700 under T+0. The pending buy of 900 and today's sell of 50 must not count. The
// second position is stored with 0 available yet reads 400 - 100 = 300, so the stored figure is
// recomputed, not trusted.
TEST_F(account_store_test, available_volume_takes_off_pending_sells_and_in_t_plus_one_todays_buys) {
  const std::int32_t code = 600036;
  ASSERT_TRUE(store.write_positions({position_record{code, price3{9, 50}, 1000, 1000},
                                     position_record{1, price3{5, 0}, 400, 0}}));
  ASSERT_TRUE(store.write_orders({order(code, ORDER_SIDE_SELL, 300, 1), order(code, ORDER_SIDE_BUY, 900, 2),
                                  order(1, ORDER_SIDE_SELL, 100, 3)}));
  ASSERT_TRUE(store.append_today_trade(trade(code, ORDER_SIDE_BUY, 200, key(2009, 3, 2))));
  ASSERT_TRUE(store.append_today_trade(trade(code, ORDER_SIDE_SELL, 50, key(2009, 3, 2))));

  struct availability_case {
    const char* name;
    int settings_file_t1;  // -1: no settings file
    std::uint8_t memory_t1;
    std::int32_t expected;
  };
  // The first two cases give file and memory opposite values, which shows that the file wins.
  // Memory decides when there is no file.
  const availability_case cases[] = {
      {"T+1 from the file", 1, 0, 1000 - 300 - 200},
      {"T+0 from the file", 0, 1, 1000 - 300},
      {"no settings file, T+1 in memory", -1, 1, 1000 - 300 - 200},
      {"no settings file, T+0 in memory", -1, 0, 1000 - 300},
  };
  for (const availability_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before wrote; without this the cases with no settings file would read
    // a stale one. Removing a missing file is not an error.
    std::filesystem::remove(dir / "data/setting_alice.db");
    if (c.settings_file_t1 >= 0) {
      account_settings s = default_account_settings(0);
      s.t_plus_one = static_cast<std::uint8_t>(c.settings_file_t1);
      ASSERT_TRUE(store.write_settings(s));
    }
    account_settings memory = default_account_settings(0);
    memory.t_plus_one = c.memory_t1;
    std::vector<position_record> positions;
    ASSERT_TRUE(store.read_positions(&positions, memory));
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(+positions[0].available_volume, c.expected);
    EXPECT_EQ(+positions[1].available_volume, 300);  // only its own pending sell counts
  }
}

TEST_F(account_store_test, history_ranges_are_inclusive_and_deletion_rewrites_the_rest) {
  const std::uint32_t days[] = {key(2009, 3, 2), key(2009, 3, 3), key(2009, 3, 4)};
  for (std::uint32_t d : days) ASSERT_TRUE(store.append_history(trade(600000, 1, 100, d)));
  std::vector<trade_record> in_range;
  // Both ends belong to the range: asking for 3 to 4 March returns two trades.
  ASSERT_TRUE(store.read_history(days[1], days[2], &in_range));
  EXPECT_EQ(in_range.size(), 2u);

  const std::string before = dir.read("data/histrade_alice.db");
  // Deleting nothing from an existing file counts as success and leaves its bytes unchanged.
  EXPECT_TRUE(store.delete_history(key(2010, 1, 1), key(2010, 12, 31)));  // matches nothing
  EXPECT_EQ(dir.read("data/histrade_alice.db"), before);
  EXPECT_TRUE(store.delete_history(days[1], days[1]));
  std::vector<trade_record> rest;
  ASSERT_TRUE(store.read_history(0, 0xFFFFFFFFu, &rest));
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(+rest[0].trade_date, days[0]);
  EXPECT_EQ(+rest[1].trade_date, days[2]);
  // Deleting all trades empties the file but keeps it, so later calls still find a history. Only a
  // missing file makes deletion fail, as bob's case shows.
  EXPECT_TRUE(store.delete_history(0, 0xFFFFFFFFu));
  EXPECT_EQ(std::filesystem::file_size(dir / "data/histrade_alice.db"), 0u);

  store.set_user("bob");
  EXPECT_FALSE(store.delete_history(0, 0xFFFFFFFFu));  // no file
}

TEST_F(account_store_test, the_fund_curve_counts_without_a_buffer_and_copies_with_one) {
  // A missing file counts as zero points. A caller can therefore ask for the count first and then
  // pass a buffer of that size.
  EXPECT_EQ(store.read_fund_curve(nullptr), 0);
  for (std::int64_t v : {100, 200, 300}) store.append_fund_point(v);
  // Three points of 8 bytes and 3 stray bytes make 27, which holds three whole points.
  dir.write("data/moneyqx_alice.db", dir.read("data/moneyqx_alice.db") + "xyz");  // partial point ignored
  EXPECT_EQ(store.read_fund_curve(nullptr), 3);
  fund_point points[3] = {};
  EXPECT_EQ(store.read_fund_curve(points), 3);
  EXPECT_EQ(+points[2].total_assets, 300);
  store.delete_fund_curve();
  EXPECT_EQ(store.read_fund_curve(nullptr), 0);
}

TEST_F(account_store_test, today_trades_are_cleared_by_writing_an_empty_list) {
  ASSERT_TRUE(store.append_today_trade(trade(1, 1, 100, key(2009, 3, 2))));
  ASSERT_TRUE(store.write_today_trades({}));
  // The list starts with a stale trade because this read replaces the caller's contents, unlike
  // read_orders, which appends to them.
  std::vector<trade_record> today{trade(9, 9, 9, 9)};
  ASSERT_TRUE(store.read_today_trades(&today));
  EXPECT_TRUE(today.empty());
}

TEST_F(account_store_test, two_users_have_separate_files) {
  ASSERT_TRUE(store.write_orders({order(1, 1, 100)}));
  store.set_user("bob");
  std::vector<order_record> bobs;
  // The read fails because bob has no file yet; alice's orders must not show through.
  EXPECT_FALSE(store.read_orders(&bobs));
  ASSERT_TRUE(store.write_orders({order(2, 1, 100), order(3, 1, 100)}));
  store.set_user("alice");
  std::vector<order_record> alices;
  ASSERT_TRUE(store.read_orders(&alices));
  ASSERT_EQ(alices.size(), 1u);
  EXPECT_EQ(+alices[0].code, 1);
}

TEST_F(account_store_test, a_name_that_cannot_be_a_file_name_fails_every_operation) {
  // The explicit length 3 keeps the zero byte inside the name; without it the string would end
  // after the first letter.
  for (const std::string& name : {std::string("../x"), std::string(".."), std::string("."), std::string(""),
                                  std::string("a/b"), std::string("a\0b", 3), std::string("a\nb")}) {
    SCOPED_TRACE(name);
    store.set_user(name);
    EXPECT_EQ(store.file_path("setting"), "");
    account_settings s = default_account_settings(1);
    std::vector<order_record> orders;
    std::vector<position_record> positions;
    std::vector<trade_record> trades;
    EXPECT_FALSE(store.write_settings(s));
    EXPECT_FALSE(store.read_settings(&s));
    EXPECT_FALSE(store.write_orders({order(1, 1, 1)}));
    EXPECT_FALSE(store.read_orders(&orders));
    EXPECT_FALSE(store.write_positions({}));
    EXPECT_FALSE(store.read_positions(&positions, s));
    EXPECT_FALSE(store.append_history(trade(1, 1, 1, 1)));
    EXPECT_FALSE(store.read_history(0, 0xFFFFFFFFu, &trades));
    EXPECT_FALSE(store.delete_history(0, 0xFFFFFFFFu));
    EXPECT_FALSE(store.append_today_trade(trade(1, 1, 1, 1)));
    EXPECT_FALSE(store.write_today_trades({}));
    EXPECT_FALSE(store.read_today_trades(&trades));
    // The calls on the fund curve are not checked by a return value here, so the zero count and
    // the directory listings below show that they did nothing.
    store.append_fund_point(1);
    EXPECT_EQ(store.read_fund_curve(nullptr), 0);
    store.delete_fund_curve();
  }
  EXPECT_TRUE(files().empty());
  // Nothing appeared beside the data directory either.
  std::vector<std::string> top;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) top.push_back(e.path().filename());
  EXPECT_EQ(top, std::vector<std::string>{"data"});
}

TEST_F(account_store_test, a_missing_data_directory_makes_writes_fail_and_whole_writes_leave_no_temporaries) {
  ASSERT_TRUE(store.write_orders({order(1, 1, 100)}));
  // The second write goes over an existing file; the listing must then show the final name alone.
  ASSERT_TRUE(store.write_orders({order(1, 1, 100), order(2, 1, 100)}));
  EXPECT_EQ(files(), std::vector<std::string>{"oders_alice.db"});
  // This directory is not created, so both a whole-file write and an append have to report
  // failure.
  account_store elsewhere(dir.path() + "missing/");
  elsewhere.set_user("alice");
  EXPECT_FALSE(elsewhere.write_settings(default_account_settings(0)));
  EXPECT_FALSE(elsewhere.append_history(trade(1, 1, 1, 1)));
}

}  // namespace
