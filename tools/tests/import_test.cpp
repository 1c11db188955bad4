// tarsel_import run as a real process: CSV files into a tree and back
// through the product's readers; malformed rows leave the tree untouched.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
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
#include "tests/test_support/utf8.h"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_dir;

// Runs the built executable, so the exit status and both output streams are what a user of the
// program gets.
test_support::process_result tarsel_import(const std::vector<std::string>& args) {
  test_support::process_options options;
  options.args = args;
  return test_support::run_process(test_support::build_program_dir() + "tarsel_import", options);
}

// Maps each path below root to its bytes. Directories are entered with empty bytes, so a stray
// empty directory also makes two trees differ. A missing root gives an empty map, the same as an
// empty root.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string bytes;
    if (entry.is_regular_file()) platform::read_whole_file(entry.path().string(), &bytes);
    files[fs::relative(entry.path(), root).string()] = bytes;
  }
  return files;
}

// Only 000002 has a listing date; the other two leave it to be worked out from their data. Its
// name holds a comma and so needs the quotes.
const std::string stocks_csv =
    "code,market,name,listing_date\n"
    "600001,sh," + test_support::utf8(u8"测试股份") + ",\n"
    "000002,sz,\"Beta, Inc\",2010-01-05\n"
    "999999,zs," + test_support::utf8(u8"样本指数") + ",\n";

// Two days of 600001 with a book, one day of the index without.
const std::string ticks_csv =
    "code,date,time,price,volume,direction,ask1,ask1_volume,ask2,ask2_volume,ask3,ask3_volume,ask4,ask4_volume,"
    "ask5,ask5_volume,bid1,bid1_volume,bid2,bid2_volume,bid3,bid3_volume,bid4,bid4_volume,bid5,bid5_volume\n"
    "600001,2010-01-04,09:30:00,10.00,500,B,10.00,300,10.01,200,10.02,100,,,,,9.99,400,9.98,100,,,,,,\n"
    "600001,2010-01-04,09:36:10,10.05,1200,B,10.05,100,10.06,800,,,,,,,10.04,500,,,,,,,,\n"
    "600001,2010-01-04,13:00:00,9.98,300,S,9.99,100,,,,,,,,,9.98,700,9.97,200,,,,,,\n"
    "600001,2010-01-04,15:00:00,10.02,2500,B,10.02,100,,,,,,,,,10.01,100,,,,,,,,\n"
    "600001,2010-01-05,09:30:00,10.10,100,B,10.10,100,,,,,,,,,10.09,100,,,,,,,,\n"
    "600001,2010-01-05,15:00:00,10.20,100,S,10.21,100,,,,,,,,,10.20,100,,,,,,,,\n";
// Leaves out the book columns altogether, which the tick header allows.
const std::string index_ticks_csv =
    "code,date,time,price,volume,direction\n"
    "999999,2010-01-04,09:30:00,3000.10,100000,B\n"
    "999999,2010-01-04,15:00:00,3010.55,200000,S\n";
// A daily bar given for 2010-01-04 (not the ticks' own figures), none for
// the 5th; five-minute bars given in part for the 4th.
const std::string daily_csv =
    "code,date,open,high,low,close,volume,amount\n"
    "600001,2010-01-04,10.00,10.10,9.90,10.02,5000,50100.25\n"
    "000002,2010-01-05,5.00,5.50,4.90,5.40,100000,520000\n";
// These are slots 1 and 24 of the 48, which leaves gaps before, between and after them for the
// importer to fill.
const std::string five_csv =
    "code,date,time,open,high,low,close,volume,amount\n"
    "600001,2010-01-04,09:40:00,10.00,10.10,9.95,10.05,1700,17060\n"
    "600001,2010-01-04,13:05:00,9.98,9.98,9.98,9.98,300,2994\n";
const std::string actions_csv =
    "code,date,operation,operand\n"
    "600001,2010-01-05,subtract,0.15\n"
    "600001,2010-01-05,divide,1.3\n";
// Oldest first, the reverse of the order the round trip test expects to read back.
const std::string capital_csv =
    "code,date,float_shares\n"
    "600001,2009-06-01,12000\n"
    "600001,2010-01-05,15600\n";

// SetUp only writes the CSV files. A test then runs import_all to make the tree and read_from_tree
// to point the readers at it, in that order.
struct import_fixture : ::testing::Test {
  scratch_dir dir;
  std::string root;
  market_data_access access;

  void SetUp() override {
    root = dir / "tree/";
    // The numbers are those the importer gives to sz (1), sh (2) and zs (3), with 0 for an unknown
    // code. Codes arrive as integers, so 000002 is 2.
    access.market = [](int code) { return code == 600001 ? 2 : code == 2 ? 1 : code == 999999 ? 3 : 0; };
    // Fetches nothing: it reports only whether the file is already there, so a file the importer
    // failed to write makes the read fail.
    access.fetch = [](const std::string& local, const std::string&) { return platform::file_exists(local); };
    dir.write("stocks.csv", stocks_csv);
    dir.write("ticks.csv", ticks_csv);
    dir.write("index.csv", index_ticks_csv);
    dir.write("daily.csv", daily_csv);
    dir.write("five.csv", five_csv);
    dir.write("actions.csv", actions_csv);
    dir.write("capital.csv", capital_csv);
  }
  // The environment belongs to the whole process; left set, it would point later tests at this
  // test's tree.
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }

  test_support::process_result import_all() {
    // A fixed stamp, so that the round trip test can look for it in a file's header.
    return tarsel_import({"--out", dir / "tree", "--stamp", "130000000000000000", dir / "stocks.csv",
                          dir / "ticks.csv", dir / "index.csv", dir / "daily.csv", dir / "five.csv",
                          dir / "actions.csv", dir / "capital.csv"});
  }
  // Asks the product's own path function, so a file put where the readers would not look is
  // noticed. Call read_from_tree first, as the tests here do.
  std::string path_of(data_kind kind, day_date date, const char* code) {
    std::string local;
    data_file_path(date.to_stamp(), code, kind, access.market, &local, nullptr);
    return local;
  }
  void read_from_tree() { setenv("TARSEL_PROGRAM_DIR", root.c_str(), 1); }
};

price3 p(std::int64_t cents) { return price3::from_cents(cents); }

TEST_F(import_fixture, round_trip_through_the_readers) {
  auto run = import_all();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Three days of ticks are 600001 on the 4th and 5th and the index on the 4th. The 4th of 600001
  // has given daily and five-minute bars, which leaves two days of each to be made from ticks.
  EXPECT_NE(run.out.find("3 codes, 3 days of ticks, 2 daily and 2 five-minute days made from ticks"),
            std::string::npos)
      << run.out;
  read_from_tree();
  const day_date d4 = day_date::make(2010, 1, 4), d5 = day_date::make(2010, 1, 5);

  // Ticks, exactly as written, book levels included.
  std::vector<std::uint8_t> content;
  ASSERT_TRUE(read_packed_file(path_of(data_kind::fenbi, d4, "600001"), &content));
  std::vector<tick_record> ticks;
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 4u);
  // 09:36:10 is 6 * 60 + 10 = 370 seconds after the opening.
  EXPECT_EQ(+ticks[1].time, 370);
  EXPECT_EQ(ticks[1].price, p(1005));
  EXPECT_EQ(+ticks[1].volume, 1200);
  EXPECT_EQ(ticks[2].direction, 'S');
  EXPECT_EQ(+ticks[2].time, 7200);
  EXPECT_EQ(ticks[0].asks[2].price, p(1002));
  EXPECT_EQ(+ticks[0].asks[2].volume, 100);
  // The CSV leaves the fourth ask level blank, and a blank level reads back as a zero price.
  EXPECT_TRUE(ticks[0].asks[3].price.is_zero());
  EXPECT_EQ(ticks[0].bids[1].price, p(998));
  EXPECT_EQ(+ticks[3].time, 14400);

  // The given daily bar is kept as given; the 5th's is made from its ticks.
  bar_record bar{};
  int index = 0;
  ASSERT_TRUE(read_daily_bar(access, d4.to_stamp(), "600001", &bar, nullptr, &index, false));
  EXPECT_EQ(bar.open, p(1000));
  EXPECT_EQ(bar.high, p(1010));
  EXPECT_EQ(bar.low, p(990));
  EXPECT_EQ(bar.close, p(1002));
  // Tells the two sources apart: the ticks of that day add up to 500 + 1200 + 300 + 2500 = 4500.
  EXPECT_EQ(+bar.volume, 5000);
  EXPECT_EQ(+bar.amount, 5010025);
  ASSERT_TRUE(read_daily_bar(access, d5.to_stamp(), "600001", &bar, nullptr, &index, false));
  EXPECT_EQ(bar.open, p(1010));
  EXPECT_EQ(bar.close, p(1020));
  EXPECT_EQ(bar.high, p(1020));
  EXPECT_EQ(+bar.volume, 200);
  // Price in cents times volume, summed over the two ticks: 101000 + 102000 = 203000.
  EXPECT_EQ(+bar.amount, 1010 * 100 + 1020 * 100);
  // This code has no ticks at all; its bar comes from the daily CSV alone.
  ASSERT_TRUE(read_daily_bar(access, d5.to_stamp(), "000002", &bar, nullptr, &index, false));
  EXPECT_EQ(bar.close, p(540));
  ASSERT_TRUE(read_daily_bar(access, d4.to_stamp(), "999999", &bar, nullptr, &index, false));
  EXPECT_EQ(bar.close, p(301055));
  // The volume is the sum of the two ticks, 100000 + 200000; the index's price plays no part in
  // the amount.
  EXPECT_EQ(+bar.amount, 300000 * 100);  // an index: volume * 100

  // Five-minute bars: the given ones, flat ones after them, zero before.
  std::vector<bar_record> five;
  ASSERT_TRUE(read_five_minute_bars(access, nullptr, d4.to_stamp(), "600001", &five));
  ASSERT_EQ(five.size(), 48u);
  // Slot 0 ends at 09:35, before the first given bar, so there is no earlier close to carry
  // forward.
  EXPECT_TRUE(five[0].open.is_zero());
  EXPECT_EQ(five[1].close, p(1005));
  EXPECT_EQ(+five[1].volume, 1700);
  EXPECT_EQ(+five[1].amount, 1706000);
  // From here to slot 23 each gap repeats the last close, 10.05, with no volume. The bar given for
  // 13:05 takes over at slot 24, and its close of 9.98 is carried to slot 47.
  EXPECT_EQ(five[2].open, p(1005));
  EXPECT_EQ(+five[2].volume, 0);
  EXPECT_EQ(five[23].close, p(1005));
  EXPECT_EQ(five[24].close, p(998));
  EXPECT_EQ(five[47].close, p(998));
  five.clear();
  ASSERT_TRUE(read_five_minute_bars(access, nullptr, d5.to_stamp(), "600001", &five));
  // No bars were given for the 5th, so these come from its two ticks, at 09:30:00 and 15:00:00.
  EXPECT_EQ(five[0].open, p(1010));
  EXPECT_EQ(five[47].close, p(1020));

  // Corporate actions in file order, share capital newest first.
  std::vector<ex_record> ex;
  ASSERT_TRUE(read_ex_file(path_of(data_kind::ex, {}, "600001"), &ex));
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_TRUE(same_date(ex[0].date, d5.to_stamp()));
  EXPECT_EQ(+ex[0].operation, EX_SUBTRACT);
  EXPECT_DOUBLE_EQ(+ex[0].operand, 0.15);
  EXPECT_EQ(+ex[1].operation, EX_DIVIDE);
  EXPECT_DOUBLE_EQ(+ex[1].operand, 1.3);
  std::vector<gb_record> gb;
  ASSERT_TRUE(read_gb_file(path_of(data_kind::gb, {}, "600001"), &gb));
  ASSERT_EQ(gb.size(), 2u);
  EXPECT_TRUE(same_date(gb[0].date, d5.to_stamp()));
  EXPECT_EQ(+gb[0].float_shares, 15600);
  EXPECT_EQ(+gb[1].float_shares, 12000);

  // Calendar, listing dates, lists (GBK names, both addresses).
  std::vector<day_date> calendar;
  ASSERT_TRUE(read_calendar_file(root + "data/tl.db", &calendar));
  // The share capital row of 2009-06-01 does not make that date a trading day.
  EXPECT_EQ(calendar, (std::vector<day_date>{d4, d5}));
  std::vector<date_limit_record> limits;
  ASSERT_TRUE(read_date_limit_file(root + "data/date_limit.db", &limits));
  std::map<std::int32_t, day_date> first;
  for (const auto& l : limits) first[l.code] = l.first_date;
  EXPECT_EQ(first.at(600001), d4);  // its first daily record
  EXPECT_EQ(first.at(2), d5);       // given
  EXPECT_EQ(first.at(999999), d4);
  ASSERT_TRUE(read_packed_file(root + "data/sh.txt", &content));
  std::vector<stock_entry> entries;
  parse_list_content(content.data(), content.size(), &entries);
  // The index is in no exchange's list; it goes to zs.txt.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(stock_code_value(entries[0]), 600001);
  // Reads the name straight from the entry's bytes, from offset 10 up to the first zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&entries[0]) + 10), "测试股份");  // GBK
  ASSERT_TRUE(read_packed_file(root + "data/sz.txt", &content));
  entries.clear();
  parse_list_content(content.data(), content.size(), &entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&entries[0]) + 10), "Beta, Inc");
  // The list is written to both places, and the packed files must match byte for byte, header
  // included.
  EXPECT_EQ(dir.read("tree/zs.txt"), dir.read("tree/data/zs.txt"));

  // Every file carries the stamp.
  std::string header;
  // Read raw, because read_packed_file hands back the content without the header that holds the
  // stamp.
  ASSERT_TRUE(platform::read_whole_file(root + "data/tl.db", &header));
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(reinterpret_cast<const std::uint8_t*>(header.data()), header.size(), &h));
  EXPECT_EQ(+h.packed_time, 130000000000000000ull);
}

TEST_F(import_fixture, a_malformed_row_leaves_the_tree_as_it_was) {
  // Into a tree that does not exist yet: nothing at all is made.
  dir.write("bad.csv", "code,date,open,high,low,close,volume,amount\n"
                       "600001,2010-01-06,10,10,10,10,0,0\n"
                       "600001,2010-01-07,10,10,10,10,0,0\n"
                       "600001,2010-01-08,10,10,10,10,zero,0\n");
  // The good files come before the bad one, and the bad one has two good rows first, so anything
  // written along the way would show up in the tree.
  auto failed = tarsel_import({"--out", dir / "tree", dir / "stocks.csv", dir / "ticks.csv", dir / "bad.csv"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.err.find(dir / "bad.csv" + ":4: the volume \"zero\""), std::string::npos) << failed.err;
  EXPECT_TRUE(tree_of(dir / "tree").empty());

  // Into an existing tree: every byte stays.
  ASSERT_EQ(import_all().exit_code, 0);
  const auto before = tree_of(dir / "tree");
  failed = tarsel_import({"--out", dir / "tree", dir / "ticks.csv", dir / "bad.csv"});
  EXPECT_EQ(failed.exit_code, 1);
  // Compared inside EXPECT_TRUE, so that a failure does not print the whole tree's binary
  // contents.
  EXPECT_TRUE(tree_of(dir / "tree") == before);

  // A code without a market is refused the same way.
  dir.write("orphan.csv", "code,date,float_shares\n123456,2010-01-04,100\n");
  // The row itself is well formed. It is refused because neither this import nor the lists already
  // in the tree give the code a market.
  failed = tarsel_import({"--out", dir / "tree", dir / "orphan.csv"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.err.find("123456 has data but no market"), std::string::npos) << failed.err;
  EXPECT_TRUE(tree_of(dir / "tree") == before);
}

// The second import has no stocks file, so the market of 600001 has to come from the tree. Its
// rows are out of date order, and the records must still read back sorted.
TEST_F(import_fixture, a_later_import_adds_to_the_records_of_an_earlier_one) {
  ASSERT_EQ(import_all().exit_code, 0);
  dir.write("more.csv", "code,date,open,high,low,close,volume,amount\n"
                        "600001,2010-01-06,10.20,10.30,10.10,10.25,800,8200\n"
                        "600001,2010-01-04,9.00,9.00,9.00,9.00,1,9\n");
  auto run = tarsel_import({"--out", dir / "tree", dir / "more.csv"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  read_from_tree();
  std::vector<std::uint8_t> content;
  // The daily records of a year share one file, so any date in 2010 finds it, even 1 January,
  // which has no record.
  ASSERT_TRUE(read_packed_file(path_of(data_kind::day, day_date::make(2010, 1, 1), "600001"), &content));
  const std::vector<daily_record> days = records_of<daily_record>(content);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].bar.close, p(900));   // replaced by the later import
  // Made from ticks by the first import; a day the new file does not mention must survive the
  // rewrite.
  EXPECT_EQ(days[1].bar.close, p(1020));  // kept
  EXPECT_EQ(days[2].bar.close, p(1025));  // added
  std::vector<day_date> calendar;
  ASSERT_TRUE(read_calendar_file(root + "data/tl.db", &calendar));
  // The 4th and 5th from the first import and the 6th from this one; the repeated 4th is not
  // counted twice.
  EXPECT_EQ(calendar.size(), 3u);
  // The lists were not part of this import and stay.
  EXPECT_TRUE(platform::file_exists(root + "sh.txt"));
}

TEST(import_program, wrong_usage) {
  // In turn: no arguments, no input file, no --out, a stamp that is not a number, an unknown
  // option. All must give 2, apart from the 1 of a failed import. The first element spells out its
  // type because the braces alone would not tell the compiler what the list holds.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--out", "x"}, {"a.csv"},
                                              {"--out", "x", "--stamp", "soon", "a.csv"}, {"--bogus", "a.csv"}})
    EXPECT_EQ(tarsel_import(args).exit_code, 2);
}

}  // namespace
