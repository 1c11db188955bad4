// tarsel_market run as a real process; its tree read back through the
// product's own readers (packed files, tick decoder, daily and five-minute
// lookups, whole-file readers, list reader).
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/data_file_path.h"
#include "database/market_data/five_minute_lookup.h"
#include "database/market_data/market_file_readers.h"
#include "database/market_data/tick_decoder.h"
#include "platform/files.h"
#include "signin/list_file.h"
#include "support/packed_file.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_dir;

// Runs the built program with these arguments and a limit of 60 seconds. The name is appended
// straight to the directory string, so that string has to end in a separator.
test_support::process_result tarsel_market(const std::vector<std::string>& args) {
  test_support::process_options options;
  options.args = args;
  options.timeout_ms = 60000;
  return test_support::run_process(test_support::build_program_dir() + "tarsel_market", options);
}

// Every file under `root`, relative path -> bytes.
std::map<std::string, std::string> tree_of(const std::string& root) {
  // Keyed by relative path, so two trees under different roots compare equal when names and
  // contents agree. Directories themselves are skipped, and an empty one makes no difference.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes;
    // EXPECT, since ASSERT needs a function returning void. A file that fails to read marks the
    // test failed and still gets its entry.
    EXPECT_TRUE(platform::read_whole_file(entry.path().string(), &bytes));
    files[fs::relative(entry.path(), root).string()] = bytes;
  }
  return files;
}

std::string date_text(day_date d) {
  char t[16];
  std::snprintf(t, sizeof t, "%04u-%02u-%02u", unsigned(d.year), unsigned(d.month), unsigned(d.day));
  return t;
}

// The bars as this test makes them from ticks, independently of the
// generator: five-minute bucket = min(time / 300, 47), flat bars at the last
// price, amount = cents * volume (index: volume * 100).
struct bars_of_day {
  // Both start zeroed, because aggregate adds volume and amount onto what is already there.
  bar_record day{};
  bar_record five[48]{};
};

bars_of_day aggregate(const std::vector<tick_record>& ticks, bool index) {
  bars_of_day out;
  bool seen[48] = {};
  // The first tick of a bar has to set open, high and low. Without that the low would stay at the
  // initial zero, since the minimum of zero and a price is zero.
  auto add = [&](bar_record* b, const tick_record& t, bool first) {
    if (first) b->open = b->high = b->low = t.price;
    b->close = t.price;
    b->high = std::max(b->high, t.price);
    b->low = std::min(b->low, t.price);
    b->volume += t.volume;
    // The volume is widened before the multiplication, since times 100 a 32-bit product overflows
    // above 21,474,836. For a stock, 100 shares at 1000 cents add 100,000.
    b->amount += index ? std::int64_t(t.volume) * 100 : t.price.in_cents() * t.volume;
  };
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    add(&out.day, ticks[i], i == 0);
    // A tick at 14399 gives 47 by division alone. The closing tick at 14400 gives 48, one past the
    // array, and is clamped into the last bar.
    const int k = std::min(ticks[i].time / 300, 47);
    add(&out.five[k], ticks[i], !seen[k]);
    seen[k] = true;
  }
  // Carries the last close forward in time order. Bars ahead of the first trade would keep this
  // zero price; a bar without trades has volume and amount zero.
  price3 last{};
  for (int k = 0; k < 48; ++k) {
    if (seen[k])
      last = out.five[k].close;
    else
      out.five[k].open = out.five[k].close = out.five[k].high = out.five[k].low = last;
  }
  return out;
}

// Compares the whole record, so a field that aggregate never writes must also hold its initial
// value in the product's bar.
bool same_bar(const bar_record& a, const bar_record& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct code_info {
  std::string text;
  int market = 0;
  std::string name;
};

// The generator runs once for the suite and the tests share its tree "a" read-only. Each test gets
// a new fixture object, so the lists and the calendar are read again and the counters start at
// zero.
class generated_market : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new scratch_dir;
    // Two jobs here and one job in the identical-bytes test, so that comparison also shows that
    // the number of workers leaves no trace in the output.
    run_ = new test_support::process_result(
        tarsel_market({"--out", dir_->path() + "a", "--size", "tiny", "--seed", "7", "--jobs", "2"}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a broken generator run is reported
    // with its error text and not as many missing files.
    ASSERT_EQ(run_->exit_code, 0) << run_->err;
    root_ = dir_->path() + "a/";
    // path_of and the bar readers are given no root, only codes and dates. The variable names the
    // generated tree for this process, and TearDown removes it so that no later test inherits it.
    setenv("TARSEL_PROGRAM_DIR", root_.c_str(), 1);
    // The codes and their markets, from the generated lists.
    for (const auto& [file, market] : {std::pair{"sh.txt", 2}, {"sz.txt", 1}, {"zs.txt", 3}}) {
      std::vector<std::uint8_t> content;
      ASSERT_TRUE(read_packed_file(root_ + "data/" + file, &content)) << file;
      std::vector<stock_entry> entries;
      parse_list_content(content.data(), content.size(), &entries);
      for (const stock_entry& e : entries) {
        code_info c;
        // The entry is read as raw bytes: the code within the first 10, the name within the next
        // 28. strnlen stops at the field width, so a field filled to its end without a terminator
        // does not run into the next.
        c.text.assign(reinterpret_cast<const char*>(&e), strnlen(reinterpret_cast<const char*>(&e), 10));
        c.name.assign(reinterpret_cast<const char*>(&e) + 10, strnlen(reinterpret_cast<const char*>(&e) + 10, 28));
        c.market = market;
        // Keyed by the numeric code, so a code repeated in the lists would collapse into one entry
        // and show up as a wrong map size.
        codes_[stock_code_value(e)] = c;
      }
    }
    access_.market = [this](int code) {
      auto it = codes_.find(code);
      return it == codes_.end() ? 0 : it->second.market;
    };
    // Fetching only reports whether the file is already there. Nothing is downloaded, and a day
    // the generator left out stays missing.
    access_.fetch = [](const std::string& local, const std::string&) { return platform::file_exists(local); };
    ASSERT_TRUE(read_calendar_file(root_ + "data/tl.db", &calendar_));
  }
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }

  // Files kept per stock and not per day, such as ex and gb, are asked for with an empty date.
  std::string path_of(data_kind kind, day_date date, const std::string& code) {
    std::string local;
    data_file_path(date.to_stamp(), code.c_str(), kind, access_.market, &local, nullptr);
    return local;
  }
  // The day's ticks; false when the day has no tick file.
  bool ticks_of(const std::string& code, day_date date, std::vector<tick_record>* ticks) {
    std::vector<std::uint8_t> content;
    ticks->clear();
    // Only a tick file that cannot be read returns false. One that is read but does not decode
    // fails the test and still returns true, so a damaged file is not taken for a suspended day.
    if (!read_packed_file(path_of(data_kind::fenbi, date, code), &content)) return false;
    EXPECT_TRUE(decode_ticks(content, ticks)) << code << " " << date_text(date);
    return true;
  }

  static scratch_dir* dir_;
  static test_support::process_result* run_;
  std::string root_;
  std::size_t stock_ticks_ = 0, stock_days_ = 0, shared_seconds_ = 0;
  std::map<std::int32_t, code_info> codes_;
  market_data_access access_;
  std::vector<day_date> calendar_;
};
scratch_dir* generated_market::dir_ = nullptr;
test_support::process_result* generated_market::run_ = nullptr;

TEST_F(generated_market, summary_progress_and_lists) {
  EXPECT_NE(run_->out.find("3 stocks, 2 indexes, 10 trading days (2010-01-04 to 2010-01-15)"), std::string::npos)
      << run_->out;
  EXPECT_NE(run_->err.find("5/5 codes"), std::string::npos) << run_->err;
  ASSERT_EQ(codes_.size(), 5u);
  EXPECT_EQ(codes_.at(999999).market, 3);
  EXPECT_EQ(codes_.at(399001).market, 3);
  int sh = 0, sz = 0;
  for (const auto& [code, c] : codes_) {
    sh += c.market == 2;
    sz += c.market == 1;
    // The text keeps leading zeros that the numeric key drops, so the width is checked on the
    // text.
    EXPECT_EQ(c.text.size(), 6u);
    EXPECT_FALSE(c.name.empty());
  }
  EXPECT_EQ(sh, 2);
  EXPECT_EQ(sz, 1);
  // Both addresses of each list hold the same file.
  for (const char* list : {"sh.txt", "sz.txt", "zs.txt"})
    EXPECT_EQ(dir_->read(std::string("a/") + list), dir_->read(std::string("a/data/") + list)) << list;
}

TEST_F(generated_market, calendar_has_weekdays_only) {
  ASSERT_EQ(calendar_.size(), 10u);
  for (std::size_t i = 0; i < calendar_.size(); ++i) {
    const day_date d = calendar_[i];
    // timegm fills in tm_wday from the date, which gives a weekday that does not come from the
    // generator's own calendar code.
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = 12;
    ASSERT_NE(timegm(&tm), -1);
    EXPECT_TRUE(tm.tm_wday >= 1 && tm.tm_wday <= 5) << date_text(d);
    // Strictly ascending, which also rules out a date listed twice.
    if (i > 0) {
      EXPECT_LT(calendar_[i - 1], d);
    }
  }
  EXPECT_EQ(date_text(calendar_.front()), "2010-01-04");
  EXPECT_EQ(date_text(calendar_.back()), "2010-01-15");
}

TEST_F(generated_market, every_day_decodes_and_the_bars_are_the_ticks_aggregated) {
  std::vector<date_limit_record> limits;
  ASSERT_TRUE(read_date_limit_file(root_ + "data/date_limit.db", &limits));
  ASSERT_EQ(limits.size(), codes_.size());
  std::map<std::int32_t, day_date> first_day;
  // With as many limit records as codes, a repeated record would leave some code out, and the
  // lookup with at() below would throw.
  for (const date_limit_record& l : limits) first_day[l.code] = l.first_date;

  int listed_inside = 0, suspended_days = 0, days_with_data = 0;
  for (const auto& [code, c] : codes_) {
    const bool index = c.market == 3;
    bool seen_data = false;
    std::int64_t previous_close = 0;
    for (const day_date date : calendar_) {
      SCOPED_TRACE(c.text + " " + date_text(date));
      std::vector<tick_record> ticks;
      const bool has_ticks = ticks_of(c.text, date, &ticks);
      bar_record day{};
      int position = 0;
      const bool has_day = read_daily_bar(access_, date.to_stamp(), c.text.c_str(), &day, nullptr, &position, false);
      std::vector<bar_record> five;
      const bool has_five = read_five_minute_bars(access_, nullptr, date.to_stamp(), c.text.c_str(), &five);
      // Ticks, daily bar and five-minute bars exist together or not at all. A day with only some
      // of them fails here, before the reasons for a gap are looked at.
      ASSERT_EQ(has_ticks, has_day);
      ASSERT_EQ(has_ticks, has_five);
      if (date < first_day.at(code)) {
        EXPECT_FALSE(has_ticks);  // nothing before the listing
        continue;
      }
      // On or after the listing date a gap counts as a suspension, but only once data has been
      // seen: the listing day itself has to trade.
      if (!has_ticks) {
        EXPECT_TRUE(seen_data) << "a listing day without data";
        ++suspended_days;
        continue;
      }
      // Counts codes whose first data falls on their listing date later than the first calendar
      // day. Codes already listed when the calendar begins are left out.
      if (!seen_data && date == first_day.at(code) && date != calendar_.front()) ++listed_inside;
      seen_data = true;
      ++days_with_data;
      ASSERT_GE(ticks.size(), 20u);
      // The unary plus makes a temporary int, so the macro binds no reference to the record's
      // field.
      EXPECT_EQ(+ticks.front().time, 0);
      EXPECT_EQ(+ticks.back().time, 14400);
      if (!index) {
        stock_ticks_ += ticks.size();
        ++stock_days_;
        for (std::size_t i = 1; i < ticks.size(); ++i) shared_seconds_ += ticks[i].time == ticks[i - 1].time;
      }
      const bars_of_day expected = aggregate(ticks, index);
      EXPECT_TRUE(same_bar(day, expected.day));
      ASSERT_EQ(five.size(), 48u);
      for (int k = 0; k < 48; ++k) EXPECT_TRUE(same_bar(five[k], expected.five[k])) << "bar " << k;
      // previous_close is zero until the code has traded once, so its first day has no limit
      // check. Across a suspension it keeps the close of the last day with data. Indexes are not
      // held to the limit.
      if (!index && previous_close > 0) {
        // Inside +-10% of the previous close (the ex-date is checked below).
        std::vector<ex_record> ex;
        read_ex_file(path_of(data_kind::ex, day_date{}, c.text), &ex);
        const bool ex_date = std::any_of(ex.begin(), ex.end(), [&](const ex_record& e) {
          return same_date(e.date, date.to_stamp());
        });
        if (!ex_date)
          for (const tick_record& t : ticks) {
            // Adding 50 before dividing by 100 rounds half up: from 1005 cents the upper limit is
            // 1106 and the lower 905.
            ASSERT_LE(t.price.in_cents(), (previous_close * 110 + 50) / 100);
            ASSERT_GE(t.price.in_cents(), (previous_close * 90 + 50) / 100);
          }
      }
      previous_close = ticks.back().price.in_cents();
    }
  }
  EXPECT_EQ(listed_inside, 1);
  EXPECT_EQ(suspended_days, 1);
  // Five codes over ten days make 50 at most, less the one suspended day and the days before the
  // late listing.
  EXPECT_GT(days_with_data, 40);
  // The tiny market is at full density: thousands of ticks a stock and day,
  // a good share of them in the second of the tick before.
  ASSERT_GT(stock_days_, 0);
  EXPECT_GT(stock_ticks_ / stock_days_, 2000u);
  EXPECT_GT(shared_seconds_ * 100, stock_ticks_ * 5);
}

TEST_F(generated_market, an_ex_date_moves_the_price_as_the_action_says) {
  int actions_seen = 0;
  for (const auto& [code, c] : codes_) {
    if (c.market == 3) continue;
    // Every stock has an ex file; one without actions holds no records.
    const std::string ex_path = path_of(data_kind::ex, day_date{}, c.text);
    EXPECT_TRUE(platform::file_exists(ex_path)) << ex_path;
    std::vector<ex_record> ex;
    read_ex_file(ex_path, &ex);
    std::vector<gb_record> gb;
    ASSERT_TRUE(read_gb_file(path_of(data_kind::gb, day_date{}, c.text), &gb)) << c.text;
    // This order is relied on below, where record + 1 is the share record before the ex-date's
    // own.
    for (std::size_t i = 1; i < gb.size(); ++i) EXPECT_GT(gb[i - 1].date, gb[i].date);  // newest first
    if (ex.empty()) continue;
    ++actions_seen;
    const date_stamp ex_date = ex.front().date;
    auto at = std::find_if(calendar_.begin(), calendar_.end(),
                           [&](day_date d) { return same_date(d.to_stamp(), ex_date); });
    ASSERT_NE(at, calendar_.end());
    // The day before is read through at - 1, so the ex-date may not be the first trading day.
    ASSERT_NE(at, calendar_.begin());
    std::vector<tick_record> before, on;
    ASSERT_TRUE(ticks_of(c.text, *(at - 1), &before));
    ASSERT_TRUE(ticks_of(c.text, *at, &on));
    // The clients' adjustment of the last close before the ex-date.
    std::int64_t v = before.back().price.in_cents();
    bool bonus = false;
    for (const ex_record& e : ex) {
      ASSERT_TRUE(same_date(e.date, ex_date));
      // The operand is in yuan, so times -100 makes it negative cents, and the cast cuts toward
      // zero. The records apply in file order: subtracting before dividing gives another result
      // than the reverse.
      if (e.operation == EX_SUBTRACT) v = v + static_cast<std::int64_t>(e.operand * -100);
      if (e.operation == EX_DIVIDE) {
        v = static_cast<std::int64_t>(v / e.operand);
        // From a divisor of 1.2 the adjusted price alone lies under 90% of the old close: 1000 /
        // 1.2 is 833 against a limit of 900.
        bonus = e.operand >= 1.2;
      }
    }
    const std::int64_t close = before.back().price.in_cents();
    for (const tick_record& t : on) {
      EXPECT_LE(t.price.in_cents(), (v * 110 + 50) / 100);
      EXPECT_GE(t.price.in_cents(), (v * 90 + 50) / 100);
      if (bonus) {
        EXPECT_LT(t.price.in_cents(), (close * 90 + 50) / 100);  // beyond any daily limit
      }
    }
    if (bonus) {
      // The float shares grow on the ex-date.
      auto record = std::find_if(gb.begin(), gb.end(), [&](const gb_record& g) { return same_date(g.date, ex_date); });
      ASSERT_NE(record, gb.end());
      ASSERT_NE(record + 1, gb.end());
      EXPECT_GT(+record->float_shares, +(record + 1)->float_shares);
    }
  }
  EXPECT_GE(actions_seen, 1);
}

TEST_F(generated_market, one_seed_gives_identical_bytes) {
  auto again = tarsel_market({"--out", dir_->path() + "b", "--size", "tiny", "--seed", "7", "--jobs", "1", "--quiet"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  const auto a = tree_of(dir_->path() + "a");
  const auto b = tree_of(dir_->path() + "b");
  // Two empty trees would be equal too, so a minimum number of files comes first.
  ASSERT_GT(a.size(), 60u);
  // A plain comparison, so a mismatch does not print the contents of every file.
  EXPECT_TRUE(a == b);
  // Another seed has to change the output; otherwise the equality above would also hold for a
  // generator that ignores its seed.
  auto other = tarsel_market({"--out", dir_->path() + "c", "--size", "tiny", "--seed", "8", "--quiet"});
  ASSERT_EQ(other.exit_code, 0) << other.err;
  EXPECT_FALSE(a == tree_of(dir_->path() + "c"));
}

TEST(market_program, help_names_the_sizes_and_the_lower_density_of_large) {
  auto r = tarsel_market({"--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* part : {"usage: tarsel_market", "--size tiny", "--size small", "--size large",
                           "lower density of 100 trades", "full density is 3200", "4,800"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(market_program, wrong_usage) {
  // One mistake per run: no arguments, an unknown size, an option without its value, zero days,
  // month 13, an unknown option. Each must end with exit code 2, apart from the 0 of success.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--size", "huge", "--out", "x"}, {"--out"}, {"--days", "0", "--out", "x"},
        {"--start", "2010-13-01", "--out", "x"}, {"--bogus", "1"}}) {
    auto r = tarsel_market(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
  }
}

}  // namespace
