// Reading what a person types, and how values read on the console.
#include <gtest/gtest.h>

#include <cmath>

#include "database/trading_seconds.h"
#include "gui/console/text_chart.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"

namespace {

// Checks the conversions between console text and the program's values, mostly as tables of input
// and expected result. The parsers return whether they accept the text and pass the value out
// through a pointer; the date and time tests also prove that a refusal leaves the target
// untouched. The formatters and the chart are compared with their exact text, blanks included. No
// test depends on another.
TEST(text_parsing, words_are_split_at_blanks_tabs_and_full_width_spaces) {
  EXPECT_EQ(split_words("  buy\t600000  10.05 100 "), (std::vector<std::string>{"buy", "600000", "10.05", "100"}));
  EXPECT_TRUE(split_words(" \t ").empty());
  // GBK: A1 A1 is the full-width space; B0 A1 ("啊") ends in A1 and is no blank.
  EXPECT_EQ(split_words("buy\xA1\xA1" "600000\xA1\xA1 10.05"), (std::vector<std::string>{"buy", "600000", "10.05"}));
  // Bytes pair up from the left: B0 A1, then A1 A1 as the blank, then x.
  EXPECT_EQ(split_words("\xB0\xA1\xA1\xA1x"), (std::vector<std::string>{"\xB0\xA1", "x"}));
  // Here the pairs are B0 A1 and A1 78, so the two A1 bytes in the middle belong to different
  // characters. A plain search for A1 A1 would cut both in half.
  EXPECT_EQ(split_words("\xB0\xA1\xA1x"), (std::vector<std::string>{"\xB0\xA1\xA1x"}));
  EXPECT_TRUE(split_words("\xA1\xA1").empty());
  // A lead byte without a trail byte after it is one byte: the tab after it
  // still separates (found by the fuzzer).
  EXPECT_EQ(split_words("\xD4\tx"), (std::vector<std::string>{"\xD4", "x"}));
  EXPECT_EQ(split_words("a\xD4 b"), (std::vector<std::string>{"a\xD4", "b"}));
}

TEST(text_parsing, case_and_control_bytes) {
  EXPECT_EQ(lower_case("BUY Sell 600000 \xB0\xA1"), "buy sell 600000 \xB0\xA1");
  // The escape byte must not reach a terminal raw, where ESC [2J would clear the screen.
  EXPECT_EQ(escaped_controls("buy\x1b[2J 1\x7f\t"), "buy\\x1b[2J 1\\x7f\\x09");
  EXPECT_EQ(escaped_controls("\xB0\xA1 ok"), "\xB0\xA1 ok");
}

TEST(text_parsing, dates) {
  struct date_case {
    const char* text;
    bool ok;
    date_stamp expected;
  };
  const date_case cases[] = {
      {"2010-01-05", true, date_stamp::make(2010, 1, 5)}, {"20100105", true, date_stamp::make(2010, 1, 5)},
      {"2010-13-05", false, {}},                         {"2010-00-05", false, {}},
      {"2010-01-32", false, {}},                         {"2010-1-5", false, {}},
      {"1899-12-31", false, {}},                         {"2048-01-01", false, {}},
      {"2010-01-0x", false, {}},                         {"", false, {}},
  };
  for (const date_case& c : cases) {
    SCOPED_TRACE(c.text);
    // A date that no case expects, so that a write on refusal would show.
    date_stamp out = date_stamp::make(1999, 9, 9);
    EXPECT_EQ(parse_date(c.text, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : date_stamp::make(1999, 9, 9));
  }
}

TEST(text_parsing, times_only_inside_the_trading_sessions) {
  struct time_case {
    const char* text;
    int expected;  // -1: refused
  };
  // The count starts at 9:30 and leaves out the midday break: 9:45:30 is 930, and 11:30 and 13:00
  // are both 7200. The hour may have one digit, minutes and seconds need two.
  const time_case cases[] = {
      {"09:30", 0},        {"9:30", 0},        {"9:45:30", trading_seconds_of(9, 45, 30)}, {"9:29", -1},
      {":30", -1},         {"123:30", -1},     {"9:3", -1},        {"9:30:1", -1},       {"09:29:59", -1},   {"10:30:15", trading_seconds_of(10, 30, 15)},
      {"11:30", 7200},     {"11:30:01", -1},   {"12:00", -1},      {"13:00", 7200},
      {"14:59:59", 14399}, {"15:00", 14400},   {"15:00:01", -1},   {"10:60", -1},
      {"10:30:60", -1},    {"10-30", -1},
  };
  for (const time_case& c : cases) {
    SCOPED_TRACE(c.text);
    int out = -7;
    EXPECT_EQ(parse_trading_time(c.text, &out), c.expected >= 0);
    EXPECT_EQ(out, c.expected >= 0 ? c.expected : -7);
  }
}

TEST(text_parsing, prices_codes_counts_and_periods) {
  struct price_case {
    const char* text;
    std::int64_t cents;  // -1: refused
  };
  // A point needs digits on both sides and at most two after it; zero is refused.
  const price_case prices[] = {{"10", 1000},     {"10.5", 1050},   {"10.05", 1005},  {"0.01", 1},
                               {"0", -1},        {"0.00", -1},     {"10.", -1},      {".5", -1},
                               {"10.055", -1},   {"-1", -1},       {"65535.99", 6553599}, {"65536", -1}};
  for (const price_case& c : prices) {
    SCOPED_TRACE(c.text);
    price3 out{};
    EXPECT_EQ(parse_price(c.text, &out), c.cents >= 0);
    if (c.cents >= 0) {
      EXPECT_EQ(out.in_cents(), c.cents);
    }
  }
  std::string code;
  EXPECT_TRUE(parse_code("600000", &code));
  EXPECT_EQ(code, "600000");
  // Short codes are filled with zeros on the left to six digits.
  EXPECT_TRUE(parse_code("1", &code));
  EXPECT_EQ(code, "000001");
  EXPECT_FALSE(parse_code("6000001", &code));
  EXPECT_FALSE(parse_code("60a000", &code));
  int n = 0;
  EXPECT_TRUE(parse_count("1000", &n));
  EXPECT_EQ(n, 1000);
  EXPECT_FALSE(parse_count("0", &n));
  // This number still fits a 32-bit int, so the refusal is a limit of the parser and not an
  // overflow.
  EXPECT_FALSE(parse_count("1234567890", &n));
  EXPECT_FALSE(parse_count("-5", &n));
  int period = -1;
  // The result is the period's index, not its minutes, and the unit may be left out: "5" gives 1.
  for (auto [text, expected] : std::vector<std::pair<const char*, int>>{
           {"1m", 0}, {"5", 1}, {"15m", 2}, {"30", 3}, {"60m", 4}, {"day", 5}, {"w", 6}}) {
    EXPECT_TRUE(parse_period(text, &period)) << text;
    EXPECT_EQ(period, expected) << text;
  }
  EXPECT_FALSE(parse_period("2m", &period));
}

TEST(text_format, prices_money_and_moments) {
  EXPECT_EQ(price_text(price3::make(10, 5)), "10.05");
  EXPECT_EQ(cents_text(123456), "1234.56");
  // Integer division turns -5 / 100 into 0 and loses the sign, so the minus needs separate care.
  EXPECT_EQ(cents_text(-5), "-0.05");
  EXPECT_EQ(cents_text(0), "0.00");
  EXPECT_EQ(moment_text(date_stamp::make(2010, 1, 5, 9, 30, 0)), "2010-01-05 09:30:00");
  // 7200 is both 11:30 and 13:00; the text shows the afternoon.
  EXPECT_EQ(trading_time_text(7200), "13:00:00");
  EXPECT_EQ(trading_time_text(14400), "15:00:00");
  EXPECT_EQ(date_key_text(2010u << 16 | 1u << 8 | 5u), "2010-01-05");
  EXPECT_EQ(number_text(std::nan(""), 2), "-");
  EXPECT_EQ(percent_text(0.0121), "+1.21%");
  EXPECT_EQ(percent_text(-0.005), "-0.50%");
  EXPECT_EQ(right("ab", 4), "  ab");
}

TEST(text_chart, columns_span_their_range_and_mark_the_close) {
  // Three bars on the levels 10..14 of a 5-row chart.
  const std::vector<chart_column> columns = {{12, 10, 11}, {14, 12, 14}, {0, 0, 0}, {11, 10, 10}};
  // Each column is high, low, close. The all-zero one stays blank and does not pull the scale down
  // to 0, so the five rows are 14, 13, 12, 11 and 10.
  const std::vector<std::string> lines = text_chart(columns, 5);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "    14.00  *  ");
  EXPECT_EQ(lines[1], "           |  ");
  EXPECT_EQ(lines[2], "          ||  ");
  EXPECT_EQ(lines[3], "          *  |");
  EXPECT_EQ(lines[4], "    10.00 |  *");
  EXPECT_TRUE(text_chart({}, 5).empty());
  EXPECT_TRUE(text_chart(columns, 1).empty());
  // With high equal to low the range is zero, nothing to scale by; the mark goes to the middle
  // row.
  EXPECT_EQ(text_chart({{10, 10, 10}}, 3)[1], "          *");
}

}  // namespace
