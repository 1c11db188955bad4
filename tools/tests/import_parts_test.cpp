// The CSV importer's parts: line splitting, value forms, the file kinds and
// their row checks, and the all-or-nothing commit of a staged tree.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_support/scratch_dir.h"
#include "tools/import/csv_table.h"
#include "tools/import/csv_values.h"
#include "tools/import/import_tables.h"
#include "tools/import/staged_tree.h"

namespace {

using test_support::scratch_dir;

// Blanks around a field are dropped, also between a closing quote and the comma, while blanks
// inside quotes stay. A trailing comma makes one more empty field, and an empty line is one empty
// field, not none.
TEST(csv_table, splits_fields_with_quotes_and_blanks) {
  const struct {
    const char* line;
    bool ok;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b,c", true, {"a", "b", "c"}},
      {" a , b ,c ", true, {"a", "b", "c"}},
      {"a,,c,", true, {"a", "", "c", ""}},
      {"\"x, y\",2", true, {"x, y", "2"}},
      {"\"say \"\"hi\"\"\" , 3", true, {"say \"hi\"", "3"}},
      {"", true, {""}},
      {"\"open,1", false, {}},
      {"\"a\"b,1", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> fields;
    EXPECT_EQ(split_csv_line(c.line, &fields), c.ok) << c.line;
    // The fields are compared only for accepted lines; what a refused line leaves in the vector is
    // not fixed here.
    if (c.ok) {
      EXPECT_EQ(fields, c.fields) << c.line;
    }
  }
}

TEST(csv_table, header_rows_and_line_numbers) {
  scratch_dir dir;
  // One file with a byte order mark, CRLF ends, a comment before the header, a blank line, an
  // indented comment and a last line without a line end.
  dir.write("a.csv", "\xEF\xBB\xBF# comment\r\ncode,date\r\n\r\n600000,2010-01-04\r\n  # another\n000001,2010-01-05");
  csv_table t;
  std::string error;
  ASSERT_TRUE(read_csv_table(dir / "a.csv", &t, &error)) << error;
  EXPECT_EQ(t.header.fields, (std::vector<std::string>{"code", "date"}));
  EXPECT_EQ(t.header.line, 2);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].line, 4);
  EXPECT_EQ(t.rows[1].line, 6);
  EXPECT_EQ(t.rows[1].fields[0], "000001");

  dir.write("b.csv", "code,name\n1,\"unclosed\n");
  EXPECT_FALSE(read_csv_table(dir / "b.csv", &t, &error));
  // A quoted field cannot run on into the next line; the error names the line on which the quote
  // opened.
  EXPECT_EQ(error, dir / "b.csv" + ":2: a quoted field is not closed");
  // Without a header line the table is refused, not returned empty.
  dir.write("c.csv", "\n# only comments\n");
  EXPECT_FALSE(read_csv_table(dir / "c.csv", &t, &error));
  EXPECT_FALSE(read_csv_table(dir / "missing.csv", &t, &error));
}

TEST(csv_values, forms) {
  day_date d{};
  EXPECT_TRUE(parse_csv_date("2012-02-29", &d));
  EXPECT_EQ(d, day_date::make(2012, 2, 29));
  // 1989-12-31 is a real date in the right form, so it is refused for its year alone. The others
  // fail on the calendar, a one-digit month, the separator, trailing text and empty input.
  for (const char* bad : {"2010-02-29", "2010-2-01", "2010/01/04", "1989-12-31", "2010-01-04x", ""})
    EXPECT_FALSE(parse_csv_date(bad, &d)) << bad;

  unsigned h = 0, m = 0, s = 0;
  // The hour may have one digit, but minutes and seconds need two, as the refused "10:00:0" shows.
  EXPECT_TRUE(parse_csv_time("9:30:00", &h, &m, &s));
  // Folds the three parts into one number: 9 * 10000 + 30 * 100 + 0 = 93000.
  EXPECT_EQ(h * 10000 + m * 100 + s, 93000u);
  EXPECT_TRUE(parse_csv_time("14:59:59", &h, &m, &s));
  for (const char* bad : {"24:00:00", "10:60:00", "10:00", "10:00:0", "1a:00:00"})
    EXPECT_FALSE(parse_csv_time(bad, &h, &m, &s)) << bad;

  const struct {
    const char* text;
    bool ok;
    std::int64_t cents;
  } yuan[] = {{"12", true, 1200},     {"12.3", true, 1230}, {"12.34", true, 1234}, {"0.01", true, 1},
              {"65535.99", true, 6553599}, {"65536", false, 0}, {"12.345", false, 0}, {"-1", false, 0},
              {".5", false, 0},       {"5.", false, 0},     {"1e3", false, 0},     {"", false, 0}};
  for (const auto& y : yuan) {
    std::int64_t cents = -1;
    // The limit is in cents and inclusive: 65535.99 yuan is 6553599 and passes, 65536 yuan is
    // 6553600, one over. A third decimal is refused, not rounded.
    EXPECT_EQ(parse_csv_yuan(y.text, 6553599, &cents), y.ok) << y.text;
    if (y.ok) {
      EXPECT_EQ(cents, y.cents) << y.text;
    }
  }
  std::int64_t v = 0;
  // The upper bound itself is accepted, and one more is refused without wrapping.
  EXPECT_TRUE(parse_csv_integer("2147483647", 0, INT32_MAX, &v));
  EXPECT_FALSE(parse_csv_integer("2147483648", 0, INT32_MAX, &v));
  EXPECT_FALSE(parse_csv_integer("1.0", 0, 10, &v));
  double x = 0;
  EXPECT_TRUE(parse_csv_number("1.3", &x));
  EXPECT_DOUBLE_EQ(x, 1.3);
  // strtod would take "nan", so the parser has to refuse it itself.
  EXPECT_FALSE(parse_csv_number("nan", &x));
  EXPECT_TRUE(parse_csv_code("600000"));
  EXPECT_FALSE(parse_csv_code("60000a"));
  EXPECT_FALSE(parse_csv_code("12345678901"));
}

// The result of adding one CSV text as a table.
struct added {
  // True only when both reading and adding succeeded; otherwise error holds the message of the
  // step that failed.
  bool ok;
  std::string error;
  imported_market market;
};

// Takes the text through the same two steps as a real file, read_csv_table and then add_csv_table,
// and stops at the first that fails.
added add_text(const std::string& text) {
  scratch_dir dir;
  dir.write("in.csv", text);
  added a{false, {}, {}};
  csv_table t;
  if (!read_csv_table(dir / "in.csv", &t, &a.error)) return a;
  a.ok = add_csv_table(t, &a.market, &a.error);
  const std::string prefix = dir / "in.csv";
  // Cuts the scratch directory out of the message, so that expected texts can be constants:
  // "<dir>/in.csv:2: ..." becomes "in.csv:2: ...". A message that does not start with the path is
  // left alone.
  if (a.error.compare(0, prefix.size(), prefix) == 0) a.error = "in.csv" + a.error.substr(prefix.size());
  return a;
}

// No call names the kind of table; the header decides it. The column names and the market may be
// in either case, and an empty listing date counts as not given.
TEST(import_tables, every_kind_is_known_by_its_header) {
  added stocks = add_text("Code,Market,Name,Listing_Date\n600000,sh,Alpha,2009-05-06\n399001,ZS,Index,\n");
  ASSERT_TRUE(stocks.ok) << stocks.error;
  EXPECT_EQ(stocks.market.stocks.at("600000").market, 2);
  EXPECT_TRUE(stocks.market.stocks.at("600000").has_listing);
  EXPECT_EQ(stocks.market.stocks.at("399001").market, 3);
  EXPECT_FALSE(stocks.market.stocks.at("399001").has_listing);

  added ticks = add_text(
      "code,date,time,price,volume,direction\n"
      "600000,2010-01-04,09:30:00,10.00,100,B\n600000,2010-01-04,11:30:00,10.01,200,s\n"
      "600000,2010-01-04,13:00:00,10.02,300,S\n600000,2010-01-04,15:00:00,10.03,400,b\n");
  ASSERT_TRUE(ticks.ok) << ticks.error;
  const auto& day = ticks.market.ticks.at({"600000", day_date::make(2010, 1, 4).key()});
  ASSERT_EQ(day.size(), 4u);
  // Times are seconds of trading with the lunch break taken out. 11:30:00 is two hours after
  // 09:30:00, so 7200; 13:00:00 carries on from there and is 7200 as well; 15:00:00 is 14400. The
  // unary plus passes a copy, since the macro would otherwise bind a reference to the member.
  EXPECT_EQ(+day[1].time, 7200);
  EXPECT_EQ(+day[2].time, 7200);
  EXPECT_EQ(+day[3].time, 14400);
  EXPECT_EQ(day[3].price.in_cents(), 1003);
  // The letter is kept in the case it was written in; this row has a small s.
  EXPECT_EQ(day[1].direction, 's');

  added five = add_text("code,date,time,open,high,low,close,volume,amount\n"
                        "600000,2010-01-04,09:35:00,10,10.5,9.9,10.2,1000,10200.50\n"
                        "600000,2010-01-04,13:05:00,10.2,10.2,10.2,10.2,0,0\n"
                        "600000,2010-01-04,15:00:00,10.2,10.3,10.1,10.3,500,5100\n");
  ASSERT_TRUE(five.ok) << five.error;
  const imported_five_minute& bars = five.market.five.at({"600000", day_date::make(2010, 1, 4).key()});
  // Slots are numbered by the end of the bar: 09:35 is 0, the morning's 120 minutes fill slots 0
  // to 23, 13:05 is 24 and 15:00 is 47.
  EXPECT_TRUE(bars.given[0]);
  EXPECT_TRUE(bars.given[24]);
  EXPECT_TRUE(bars.given[47]);
  EXPECT_FALSE(bars.given[1]);
  EXPECT_EQ(+bars.bars[0].amount, 1020050);

  added actions = add_text("code,date,operation,operand\n600000,2010-06-01,subtract,0.15\n600000,2010-06-01,divide,1.3\n");
  ASSERT_TRUE(actions.ok) << actions.error;
  const auto& ex = actions.market.actions.at({"600000", day_date::make(2010, 6, 1).key()});
  // Two actions on one day must keep their file order, because the result depends on it: (10 -
  // 0.15) / 1.3 is about 7.58, but 10 / 1.3 - 0.15 about 7.54.
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_EQ(+ex[0].operation, EX_SUBTRACT);
  EXPECT_EQ(+ex[1].operation, EX_DIVIDE);
  EXPECT_DOUBLE_EQ(+ex[1].operand, 1.3);

  // For the last three kinds only acceptance is checked, not the stored values.
  EXPECT_TRUE(add_text("code,date,float_shares\n600000,2010-01-04,25000\n").ok);
  EXPECT_TRUE(add_text("date\n2010-01-04\n2010-01-05\n").ok);
  EXPECT_TRUE(add_text("code,date,open,high,low,close,volume,amount\n1,2010-01-04,1,1,1,1,0,0\n").ok);
}

// The refused tick times lie one second outside a session's edges, which are themselves valid.
// 13:00:00 is a good tick time but no bar end, as the first afternoon bar ends at 13:05:00.
TEST(import_tables, malformed_rows_name_file_and_line) {
  const std::string tick_header = "code,date,time,price,volume,direction\n";
  const std::string ok_tick = "600000,2010-01-04,10:00:00,10.00,100,B\n";
  const std::string five_header = "code,date,time,open,high,low,close,volume,amount\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"code,when\n1,2\n", "in.csv:1: unknown header"},
      {tick_header + ok_tick + "600000,2010-01-04,12:00:00,10.00,100,B\n", "in.csv:3: the time 12:00:00 is outside"},
      {tick_header + "600000,2010-01-04,11:30:01,10.00,100,B\n", "in.csv:2: the time 11:30:01 is outside"},
      {tick_header + "600000,2010-01-04,15:00:01,10.00,100,B\n", "in.csv:2: the time 15:00:01 is outside"},
      {tick_header + "600000,2010-01-04,09:29:59,10.00,100,B\n", "in.csv:2: the time 09:29:59 is outside"},
      {tick_header + ok_tick + "600000,2010-01-04,09:59:00,10.00,100,B\n", "in.csv:3: the tick is earlier"},
      {tick_header + "600000,2010-01-04,10:00:00,10.00,100,X\n", "in.csv:2: the direction \"X\""},
      {tick_header + "600000,2010-01-04,10:00:00,10.001,100,B\n", "in.csv:2: the price \"10.001\""},
      {tick_header + "600000,2010-01-04,10:00:00,10.00,-5,B\n", "in.csv:2: the volume \"-5\""},
      {tick_header + "600000,2010-01-04,10:00:00,10.00,100\n", "in.csv:2: wrong number of fields"},
      {tick_header + "60000A,2010-01-04,10:00:00,10.00,100,B\n", "in.csv:2: the code \"60000A\""},
      {tick_header + "600000,2010-13-04,10:00:00,10.00,100,B\n", "in.csv:2: the date \"2010-13-04\""},
      {five_header + "600000,2010-01-04,13:00:00,1,1,1,1,0,0\n", "in.csv:2: the time 13:00:00 is not the end"},
      {five_header + "600000,2010-01-04,09:37:00,1,1,1,1,0,0\n", "in.csv:2: the time 09:37:00 is not the end"},
      {five_header + "600000,2010-01-04,09:35:00,1,1,1,1,0,0\n600000,2010-01-04,09:35:00,1,1,1,1,0,0\n",
       "in.csv:3: a second bar"},
      {"code,date,open,high,low,close,volume,amount\n1,2010-01-04,1,2,1,3,0,0\n", "in.csv:2: open and close"},
      {"code,date,open,high,low,close,volume,amount\n1,2010-01-04,1,1,1,1,0,0\n1,2010-01-04,1,1,1,1,0,0\n",
       "in.csv:3: a second daily bar"},
      {"code,market,name\n1,xx,A\n", "in.csv:2: the market \"xx\""},
      {"code,market,name\n1,sh,\"" + std::string(28, 'n') + "\"\n", "in.csv:2: the name is longer"},
      {"code,date,operation,operand\n1,2010-01-04,divide,0\n", "in.csv:2: a factor must be"},
      {"code,date,operation,operand\n1,2010-01-04,split,2\n", "in.csv:2: the operation \"split\""},
  };
  for (const auto& c : cases) {
    added a = add_text(c.text);
    EXPECT_FALSE(a.ok) << c.text;
    // Only the start of the message is compared, so its ending may be reworded without touching
    // this table.
    EXPECT_EQ(a.error.compare(0, c.error.size(), c.error), 0) << a.error << "\nexpected: " << c.error;
  }
}

TEST(staged_tree, commit_puts_every_file_in_place) {
  scratch_dir dir;
  dir.write("tree/data/old.db", "old");
  dir.write("tree/data/keep.db", "keep");
  {
    // The inner scope destroys the staged_tree before the checks, so they see what remains after
    // its destructor too.
    staged_tree tree(dir / "tree/");
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.stage("data/old.db", {'n', 'e', 'w'}));
    // None of these directories exist yet; the commit has to make them.
    ASSERT_TRUE(tree.stage("data/db/2010/sh/600000/day/2010-600000.day", {'d'}));
    ASSERT_TRUE(tree.stage("sh.txt", {'l'}));
    std::string error;
    ASSERT_TRUE(tree.commit(&error)) << error;
  }
  EXPECT_EQ(dir.read("tree/data/old.db"), "new");
  EXPECT_EQ(dir.read("tree/data/keep.db"), "keep");
  EXPECT_EQ(dir.read("tree/data/db/2010/sh/600000/day/2010-600000.day"), "d");
  EXPECT_EQ(dir.read("tree/sh.txt"), "l");
  // Looks for leftovers of the staging only at the top level of the tree.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "tree"))
    EXPECT_EQ(entry.path().filename().string().find(".tarsel-import"), std::string::npos);
}

TEST(staged_tree, a_failed_move_leaves_the_tree_as_it_was) {
  scratch_dir dir;
  dir.write("tree/data/a.db", "old a");
  dir.write("tree/blocked", "a file where a directory must go");
  {
    staged_tree tree(dir / "tree/");
    ASSERT_TRUE(tree.stage("data/a.db", {'n'}));
    ASSERT_TRUE(tree.stage("data/new/deep/b.db", {'n'}));
    // Staging must still succeed here, so that the failure comes from the commit, with the other
    // two files staged as well.
    ASSERT_TRUE(tree.stage("blocked/c.db", {'n'}));  // cannot be made: "blocked" is a file
    std::string error;
    EXPECT_FALSE(tree.commit(&error));
    EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
  }
  EXPECT_EQ(dir.read("tree/data/a.db"), "old a");
  // Undoing covers directories too: those needed for data/new/deep must be gone, not just the
  // file.
  EXPECT_FALSE(scratch_dir::exists_at(dir / "tree/data/new"));
  EXPECT_EQ(dir.read("tree/blocked"), "a file where a directory must go");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "tree"))
    names.push_back(std::filesystem::relative(entry.path(), dir / "tree").string());
  // Directory iteration has no fixed order, so the names are sorted. Comparing the whole list also
  // catches leftover directories and staging files.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blocked", "data", "data/a.db"}));
}

}  // namespace
