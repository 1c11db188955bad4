// Market data files on disk: the daily-bar lookups with and without a
// stock, the five-minute lookup and the whole-file readers, over packed
// fixtures made here from tables, read offline ("data_local.txt") through
// the real fetch_data_file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "database/account/account_notices.h"
#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/data_file_path.h"
#include "database/market_data/five_minute_lookup.h"
#include "database/market_data/market_file_readers.h"
#include "database/module_state.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/sleep.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "support/packed_file.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

namespace {

std::vector<std::string> g_messages;

int record_message(void*, const char* caption, const char* text, unsigned) {
  g_messages.push_back(std::string(caption) + "|" + text);
  return platform::IDOK;
}

template <class R>
std::vector<std::uint8_t> bytes_of(const std::vector<R>& records) {
  std::vector<std::uint8_t> out(records.size() * sizeof(R));
  if (!out.empty()) std::memcpy(out.data(), records.data(), out.size());
  return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_packed(const std::string& path, const std::vector<std::uint8_t>& content) {
  std::vector<std::uint8_t> packed;
  ASSERT_TRUE(pack_content(content.data(), content.size(), 130000000000000000ull, &packed));
  write_file(path, packed);
}

// A daily record whose bar carries the date in its close price and volume,
// so that a test sees which record answered.
daily_record daily(unsigned year, unsigned month, unsigned day) {
  daily_record r{};
  r.date = day_date::make(year, month, day);
  r.bar.open = price3::make(10, 0);
  r.bar.close = price3::make(month, day);
  r.bar.high = price3::make(11, 0);
  r.bar.low = price3::make(9, 0);
  r.bar.volume = std::int64_t(year) * 10000 + month * 100 + day;
  r.bar.amount = r.bar.volume * 1000;
  return r;
}

// Weekdays of a year (a plausible trading calendar) in ascending order.
std::vector<daily_record> weekdays_of(unsigned year, unsigned first_month = 1, unsigned last_month = 12) {
  static const unsigned days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<daily_record> out;
  // Day of the week by Zeller-like count from 2000-01-01 (a Saturday).
  long serial = 0;
  for (unsigned y = 2000; y < year; ++y) serial += (y % 4 == 0) ? 366 : 365;
  for (unsigned m = 1; m <= 12; ++m) {
    const unsigned n = days_in[m - 1] + (m == 2 && year % 4 == 0 ? 1 : 0);
    for (unsigned d = 1; d <= n; ++d, ++serial) {
      const long weekday = serial % 7;  // 0 Saturday, 1 Sunday
      if (m >= first_month && m <= last_month && weekday != 0 && weekday != 1) out.push_back(daily(year, m, d));
    }
  }
  return out;
}

five_minute_record five_minute(unsigned year, unsigned month, unsigned day) {
  five_minute_record r{};
  r.date = day_date::make(year, month, day);
  for (int i = 0; i < five_minute_bars_per_day; ++i) {
    r.bars[i].close = price3::make(day, unsigned(i));
    r.bars[i].volume = i;
  }
  return r;
}

class market_files : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1);
    program_.write("data_local.txt", "");
    set_data_server_groups({"http://127.0.0.1:9/"}, {});
    platform::set_message_presenter(record_message, nullptr);
    g_messages.clear();
    markets_ = {{600000, 2}, {1, 1}, {399001, 3}};
    access_.market = [this](int code) {
      auto it = markets_.find(code);
      return it == markets_.end() ? 0 : it->second;
    };
    access_.fetch = [this](const std::string& local, const std::string& url) {
      fetched_.push_back(url);
      return fetch_data_file(local, url);
    };
  }
  void TearDown() override {
    platform::set_message_presenter(nullptr, nullptr);
    set_data_server_groups({}, {});
    unsetenv("TARSEL_PROGRAM_DIR");
  }

  std::string path_of(data_kind kind, date_stamp date, const char* code) {
    std::string local;
    data_file_path(date, code, kind, access_.market, &local, nullptr);
    return local;
  }
  void put_daily(const char* code, unsigned year, const std::vector<daily_record>& records) {
    write_packed(path_of(data_kind::day, date_stamp::make(year, 1, 1), code), bytes_of(records));
  }

  test_support::scratch_dir program_;
  std::map<int, int> markets_;
  market_data_access access_;
  std::vector<std::string> fetched_;
  shared_daily_cache shared_;
};

// --- daily bar without a stock -------------------------------------------

TEST_F(market_files, without_stock_every_date_of_the_year_matches_a_plain_search) {
  const std::vector<daily_record> year = weekdays_of(2010);
  put_daily("600000", 2010, year);
  for (unsigned m = 1; m <= 12; ++m)
    for (unsigned d = 1; d <= 31; ++d) {
      const date_key key = make_date_key(2010, m, d);
      int expected_index = -1;
      bool expected_found = false;
      for (std::size_t i = 0; i < year.size(); ++i)
        if (year[i].date.key() >= key) {
          expected_index = int(i);
          expected_found = year[i].date.key() == key;
          break;
        }
      bar_record bar{};
      int index = -7;
      const bool found =
          read_daily_bar(access_, date_stamp::make(2010, m, d, 10), "600000", &bar, nullptr, &index, false, shared_);
      ASSERT_EQ(found, expected_found) << m << "-" << d;
      ASSERT_EQ(index, expected_index) << m << "-" << d;
      if (found) {
        ASSERT_EQ(bar.close, price3::make(m, d));
      }
    }
}

TEST_F(market_files, without_stock_edge_dates) {
  // Records from 2010-01-01 (an exchange holiday in reality, present here
  // to test the estimate of 0) to 2010-06-30, weekdays only.
  std::vector<daily_record> records = weekdays_of(2010, 1, 6);
  ASSERT_EQ(records.front().date, day_date::make(2010, 1, 1));
  put_daily("600000", 2010, records);
  auto index_after_jan8 = [&] {
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].date == day_date::make(2010, 1, 11)) return int(i);
    return -100;
  }();
  struct edge_case {
    const char* what;
    date_stamp date;
    bool found;
    int index;
  };
  const edge_case cases[] = {
      {"1st of January, estimate 0", date_stamp::make(2010, 1, 1), true, 0},
      {"Saturday between two records", date_stamp::make(2010, 1, 9), false, index_after_jan8},
      {"after the last record", date_stamp::make(2010, 12, 31), false, -1},
      {"after the last record, estimate inside", date_stamp::make(2010, 7, 1), false, -1},
      {"last record", date_stamp::make(2010, 6, 30), true, int(records.size()) - 1},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.what);
    int index = -7;
    bar_record bar{};
    EXPECT_EQ(read_daily_bar(access_, c.date, "600000", &bar, nullptr, &index, false, shared_), c.found);
    EXPECT_EQ(index, c.index);
  }
  // Before the first record of a year that starts later.
  std::vector<daily_record> late = weekdays_of(2011, 3, 12);
  put_daily("600000", 2011, late);
  int index = -7;
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2011, 2, 28), "600000", nullptr, nullptr, &index, false,
                              shared_));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2011, 1, 3), "600000", nullptr, nullptr, &index, false,
                              shared_));
  EXPECT_EQ(index, 0);
}

TEST_F(market_files, without_stock_empty_or_missing_file_leaves_index_untouched) {
  put_daily("600000", 2010, {});  // content size 0 in the header
  int index = 42;
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, &index, false,
                              shared_));
  EXPECT_EQ(index, 42);
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2009, 1, 5), "600000", nullptr, nullptr, &index, false,
                              shared_));
  EXPECT_EQ(index, 42);
  EXPECT_TRUE(g_messages.empty());  // failures are not reported on this path
  EXPECT_EQ(fetched_.size(), 2u);
}

TEST_F(market_files, without_stock_check_only_fetches_but_answers_false_and_keeps_the_cache) {
  put_daily("600000", 2010, weekdays_of(2010));
  put_daily("000001", 2010, weekdays_of(2010));
  bar_record bar{};
  int index = -7;
  ASSERT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", &bar, nullptr, &index, false, shared_));
  const std::string cached = shared_.path;
  fetched_.clear();
  index = 42;
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "000001", &bar, nullptr, &index, true, shared_));
  EXPECT_EQ(fetched_, (std::vector<std::string>{"data/db/2010/sz/000001/day/2010-000001.day"}));
  EXPECT_EQ(index, 42);
  EXPECT_EQ(shared_.path, cached);
  EXPECT_EQ(shared_.records.size(), weekdays_of(2010).size());
}

TEST_F(market_files, without_stock_keeps_one_file_and_rereads_on_another_path) {
  put_daily("600000", 2010, {daily(2010, 1, 4)});
  ASSERT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, nullptr, false,
                             shared_));
  // The file changes on disk: the cached records still answer.
  put_daily("600000", 2010, {daily(2010, 1, 5)});
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, nullptr, false,
                             shared_));
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 5), "600000", nullptr, nullptr, nullptr, false,
                              shared_));
  // Another file replaces the cache; coming back reads the new content.
  put_daily("000001", 2010, {daily(2010, 1, 6)});
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 6), "000001", nullptr, nullptr, nullptr, false,
                             shared_));
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 5), "600000", nullptr, nullptr, nullptr, false,
                             shared_));
}

TEST_F(market_files, without_stock_a_file_that_could_not_be_read_is_read_again) {
  // The first lookup finds no file; once the file is there it is read,
  // although the path is the one asked for before.
  int index = 42;
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, &index, false,
                              shared_));
  EXPECT_EQ(index, 42);
  put_daily("600000", 2010, {daily(2010, 1, 4)});
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, &index, false,
                             shared_));
  EXPECT_EQ(index, 0);
}

TEST_F(market_files, a_daily_file_whose_last_record_is_cut_short_is_read_without_it) {
  std::vector<std::uint8_t> content = bytes_of(std::vector<daily_record>{daily(2010, 1, 4), daily(2010, 1, 5)});
  content.resize(content.size() - 1);
  write_packed(path_of(data_kind::day, date_stamp::make(2010, 1, 1), "600000"), content);
  int index = -7;
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, &index, false,
                             shared_));
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 5), "600000", nullptr, nullptr, &index, false,
                              shared_));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(shared_.records.size(), 1u);
  stock_daily_cache stock;
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 5), "600000", nullptr, &stock, nullptr, false,
                              shared_));
  ASSERT_EQ(stock.years.size(), 1u);
  EXPECT_EQ(stock.years[0].records.size(), 1u);
}

TEST_F(market_files, without_stock_uses_the_module_cache_by_default) {
  put_daily("399001", 2010, {daily(2010, 1, 4)});
  bar_record bar{};
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "399001", &bar, nullptr, nullptr, false));
  EXPECT_EQ(the_module().daily_cache.path, path_of(data_kind::day, date_stamp::make(2010, 1, 4), "399001"));
  EXPECT_EQ(+bar.volume, 20100104);
}

// --- daily bar with a stock ----------------------------------------------

TEST_F(market_files, with_stock_a_year_is_loaded_once) {
  put_daily("600000", 2009, weekdays_of(2009));
  put_daily("600000", 2010, weekdays_of(2010));
  stock_daily_cache stock;
  bar_record bar{};
  int index = 42;
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", &bar, &stock, &index, false, shared_));
  EXPECT_EQ(bar.close, price3::make(1, 4));
  EXPECT_EQ(index, 42);  // not written with a stock
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 9), "600000", &bar, &stock, &index, false, shared_));
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 12, 31), "600000", &bar, &stock, nullptr, true, shared_));
  EXPECT_EQ(fetched_.size(), 1u);
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2009, 12, 31), "600000", &bar, &stock, nullptr, false, shared_));
  EXPECT_EQ(+bar.volume, 20091231);
  EXPECT_EQ(fetched_, (std::vector<std::string>{"data/db/2010/sh/600000/day/2010-600000.day",
                                                "data/db/2009/sh/600000/day/2009-600000.day"}));
  ASSERT_EQ(stock.years.size(), 2u);
  EXPECT_EQ(stock.years[0].year, 2010u);
  EXPECT_EQ(stock.years[1].year, 2009u);
  EXPECT_FALSE(shared_.loaded);  // the module-wide cache is not touched
}

TEST_F(market_files, with_stock_a_file_without_records_counts_as_loaded) {
  write_packed(path_of(data_kind::day, date_stamp::make(2010, 1, 1), "600000"), {1, 2, 3});
  stock_daily_cache stock;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, &stock, nullptr, false,
                                shared_));
  EXPECT_EQ(stock.years.size(), 1u);
  EXPECT_EQ(fetched_.size(), 1u);
}

TEST_F(market_files, with_stock_a_failed_fetch_is_shown_and_tried_again) {
  stock_daily_cache stock;
  EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, &stock, nullptr, false,
                              shared_));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "database|加载数据信息 data/db/2010/sh/600000/day/2010-600000.day 失败!");
  EXPECT_TRUE(stock.years.empty());
  // Within the check interval the file is neither asked for nor shown again
  // (an operation walking many days of it shows it once).
  const std::size_t fetches = fetched_.size();
  put_daily("600000", 2010, {daily(2010, 1, 4)});
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 5 + i), "600000", nullptr, &stock, nullptr, false,
                                shared_));
  EXPECT_EQ(fetched_.size(), fetches);
  EXPECT_EQ(g_messages.size(), 1u);
  platform::sleep_ms(5100);
  EXPECT_TRUE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), "600000", nullptr, &stock, nullptr, false,
                             shared_));
  EXPECT_EQ(g_messages.size(), 1u);
}

TEST_F(market_files, unusable_code_text_answers_false_without_a_fetch) {
  stock_daily_cache stock;
  stock_five_minute_cache m5;
  int index = 42;
  for (const char* code : {static_cast<const char*>(nullptr), "", "../600000", "60000a"}) {
    EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), code, nullptr, &stock, &index, false, shared_));
    EXPECT_FALSE(read_daily_bar(access_, date_stamp::make(2010, 1, 4), code, nullptr, nullptr, &index, false, shared_));
    EXPECT_FALSE(read_five_minute_bars(access_, &m5, date_stamp::make(2010, 1, 4), code, nullptr));
  }
  EXPECT_TRUE(fetched_.empty());
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(index, 42);
}

// --- five-minute bars -----------------------------------------------------

TEST_F(market_files, five_minute_bars_of_a_month_come_from_one_cached_array) {
  const std::string path = path_of(data_kind::m5, date_stamp::make(2010, 1, 1), "600000");
  write_packed(path, bytes_of(std::vector<five_minute_record>{five_minute(2010, 1, 4), five_minute(2010, 1, 5)}));
  stock_five_minute_cache stock;
  std::vector<bar_record> bars;
  ASSERT_TRUE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 1, 4, 9, 30), "600000", &bars));
  ASSERT_EQ(bars.size(), 48u);
  EXPECT_EQ(bars[0].close, price3::make(4, 0));
  EXPECT_EQ(bars[47].close, price3::make(4, 47));
  // The 5th comes from the array loaded for the 4th; its bars go in front.
  ASSERT_TRUE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 1, 5), "600000", &bars));
  ASSERT_EQ(bars.size(), 96u);
  EXPECT_EQ(bars[0].close, price3::make(5, 0));
  EXPECT_EQ(bars[47].close, price3::make(5, 47));
  EXPECT_EQ(bars[48].close, price3::make(4, 0));
  EXPECT_FALSE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 1, 6), "600000", &bars));
  EXPECT_TRUE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 1, 4), "600000", nullptr));
  EXPECT_EQ(bars.size(), 96u);
  EXPECT_EQ(fetched_, (std::vector<std::string>{"data/db/2010/sh/600000/m5/201001-600000.db5"}));
  EXPECT_EQ(stock.months.size(), 1u);
}

TEST_F(market_files, five_minute_months_are_separate_and_a_cut_record_is_dropped) {
  std::vector<std::uint8_t> feb = bytes_of(std::vector<five_minute_record>{five_minute(2010, 2, 1), five_minute(2010, 2, 2)});
  feb.resize(feb.size() - 100);
  write_packed(path_of(data_kind::m5, date_stamp::make(2010, 2, 1), "600000"), feb);
  write_packed(path_of(data_kind::m5, date_stamp::make(2011, 2, 1), "600000"),
               bytes_of(std::vector<five_minute_record>{five_minute(2011, 2, 1)}));
  stock_five_minute_cache stock;
  EXPECT_TRUE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 2, 1), "600000", nullptr));
  EXPECT_FALSE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 2, 2), "600000", nullptr));
  EXPECT_TRUE(read_five_minute_bars(access_, &stock, date_stamp::make(2011, 2, 1), "600000", nullptr));
  EXPECT_EQ(stock.months.size(), 2u);
  EXPECT_EQ(fetched_.size(), 2u);
  // No stock: read for the call only.
  std::vector<bar_record> bars;
  EXPECT_TRUE(read_five_minute_bars(access_, nullptr, date_stamp::make(2011, 2, 1), "600000", &bars));
  EXPECT_EQ(bars.size(), 48u);
}

TEST_F(market_files, five_minute_failed_fetch_is_shown) {
  stock_five_minute_cache stock;
  EXPECT_FALSE(read_five_minute_bars(access_, &stock, date_stamp::make(2010, 3, 1), "000001", nullptr));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "database|加载数据信息 data/db/2010/sz/000001/m5/201003-000001.db5 失败!");
  EXPECT_TRUE(stock.months.empty());
}

// --- whole-file readers ---------------------------------------------------

TEST_F(market_files, whole_file_readers_take_whole_records) {
  std::vector<ex_record> ex(2);
  ex[0].date = date_stamp::make(2010, 6, 1);
  ex[0].operation = EX_SUBTRACT;
  ex[0].operand = 0.25;
  ex[1].date = date_stamp::make(2008, 5, 12);
  ex[1].operation = EX_DIVIDE;
  ex[1].operand = 1.5;
  std::vector<std::uint8_t> ex_bytes = bytes_of(ex);
  ex_bytes.push_back(9);  // trailing fragment
  const std::string ex_path = path_of(data_kind::ex, date_stamp{}, "600000");
  write_packed(ex_path, ex_bytes);
  std::vector<ex_record> ex_read;
  ASSERT_TRUE(read_ex_file(ex_path, &ex_read));
  ASSERT_EQ(ex_read.size(), 2u);
  EXPECT_EQ(ex_read[1].date, date_stamp::make(2008, 5, 12));
  EXPECT_EQ(+ex_read[1].operation, EX_DIVIDE);
  EXPECT_EQ(+ex_read[1].operand, 1.5);

  std::vector<gb_record> gb(3);
  for (int i = 0; i < 3; ++i) {
    gb[i].date = date_stamp::make(2010 - i, 1, 1);
    gb[i].float_shares = 1000 * (3 - i);
  }
  const std::string gb_path = path_of(data_kind::gb, date_stamp{}, "600000");
  write_packed(gb_path, bytes_of(gb));
  std::vector<gb_record> gb_read;
  ASSERT_TRUE(read_gb_file(gb_path, &gb_read));
  ASSERT_EQ(gb_read.size(), 3u);
  EXPECT_EQ(+gb_read[0].float_shares, 3000);  // file order, newest first
  EXPECT_EQ(gb_read[2].date, date_stamp::make(2008, 1, 1));

  std::vector<day_date> tl = {day_date::make(2009, 12, 31), day_date::make(2010, 1, 4)};
  std::vector<std::uint8_t> tl_bytes = bytes_of(tl);
  tl_bytes.insert(tl_bytes.end(), {1, 2, 3});
  const std::string tl_path = path_of(data_kind::tl, date_stamp{}, nullptr);
  write_packed(tl_path, tl_bytes);
  std::vector<day_date> tl_read;
  ASSERT_TRUE(read_calendar_file(tl_path, &tl_read));
  EXPECT_EQ(tl_read, tl);

  std::vector<date_limit_record> limits = {{1, day_date::make(1991, 4, 3)}, {600000, day_date::make(1999, 11, 10)}};
  const std::string limit_path = path_of(data_kind::date_limit, date_stamp{}, nullptr);
  write_packed(limit_path, bytes_of(limits));
  std::vector<date_limit_record> limits_read;
  ASSERT_TRUE(read_date_limit_file(limit_path, &limits_read));
  ASSERT_EQ(limits_read.size(), 2u);
  EXPECT_EQ(+limits_read[1].code, 600000);
  EXPECT_EQ(limits_read[1].first_date, day_date::make(1999, 11, 10));
}

TEST_F(market_files, whole_file_readers_give_nothing_for_bad_files) {
  const std::string path = program_.path() + "data/foreign.db";
  std::vector<day_date> out(5);
  EXPECT_FALSE(read_calendar_file(path, &out));  // missing
  EXPECT_TRUE(out.empty());
  write_file(path, {0x78, 0x87, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x5d, 0, 0, 1, 0, 0, 0});  // wrong magic
  out.resize(5);
  EXPECT_FALSE(read_calendar_file(path, &out));
  EXPECT_TRUE(out.empty());
  write_packed(path, {});  // content size 0
  std::vector<gb_record> gb(2);
  EXPECT_FALSE(read_gb_file(path, &gb));
  EXPECT_TRUE(gb.empty());
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> content(4000, 7);
  ASSERT_TRUE(pack_content(content.data(), content.size(), 1, &packed));
  packed.resize(packed.size() / 2);  // truncated stream
  write_file(path, packed);
  std::vector<ex_record> ex(1);
  EXPECT_FALSE(read_ex_file(path, &ex));
  EXPECT_TRUE(ex.empty());
}

TEST_F(market_files, module_access_reads_markets_from_signin_and_files_offline) {
  // The module's own access: no sign-in module means the empty market, and
  // the offline marker makes fetch_data_file answer from the local tree.
  market_data_access module = module_data_access(nullptr);
  std::string local, url;
  data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::day, module.market, &local, &url);
  EXPECT_EQ(url, "data/db/2010//600000/day/2010-600000.day");
  EXPECT_FALSE(module.fetch(local, url));
  write_packed(local, bytes_of(std::vector<daily_record>{daily(2010, 1, 4)}));
  EXPECT_TRUE(module.fetch(local, url));
  EXPECT_TRUE(read_daily_bar(module, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, nullptr, false, shared_));
}

TEST_F(market_files, module_access_keeps_a_sound_local_copy_when_a_newer_one_is_served_badly) {
  std::filesystem::remove(program_ / "data_local.txt");  // online
  test_support::scratch_dir served;
  test_support::http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  set_data_server_groups({server.base_url()}, {});
  market_data_access module = module_data_access(nullptr);
  std::string local, url;
  data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::day, module.market, &local, &url);
  write_packed(local, bytes_of(std::vector<daily_record>{daily(2010, 1, 4)}));
  // A newer header, then a stream that does not unpack.
  std::vector<std::uint8_t> newer;
  const std::vector<std::uint8_t> content = bytes_of(std::vector<daily_record>{daily(2010, 1, 5)});
  ASSERT_TRUE(pack_content(content.data(), content.size(), 130000000000000001ull, &newer));
  std::string damaged(newer.begin(), newer.begin() + 19);
  damaged.append(newer.size() - 19, '\x55');
  served.write(url, damaged);
  EXPECT_TRUE(read_daily_bar(module, date_stamp::make(2010, 1, 4), "600000", nullptr, nullptr, nullptr, false, shared_));
  account_notices::show_waiting();
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "提示|更新 " + url + " 失败,使用本地的副本.");
  EXPECT_GE(server.request_count("/" + url), 2u);  // the probe and the download
}

}  // namespace
