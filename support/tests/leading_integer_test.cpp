// The leading integer under each call site's rule: one table a site, each
// row the text and the value that site reads from it, on the blanks C
// treats as space, a full-width space (not a blank here), signs, both ends
// of the 32-bit range, empty text and digits followed by other text.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "support/leading_integer.h"

namespace {

constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();

// A full-width space, as UTF-8 and as GBK.
const std::string wide_space_utf8 = "\xE3\x80\x80";
const std::string wide_space_gbk = "\xA1\xA1";

struct site_row {
  std::string text;
  std::int32_t value;
};

void expect_rows(std::initializer_list<site_row> rows, leading_blanks blanks, leading_sign sign) {
  for (const site_row& r : rows) EXPECT_EQ(leading_integer(r.text, blanks, sign), r.value) << '"' << r.text << '"';
}

TEST(leading_integer, reads_sign_and_digits_with_blanks_refused_or_skipped) {
  struct row {
    std::string text;
    std::int32_t refused;  // the sign-in's rule (login state, list codes, prices)
    std::int32_t skipped;  // herald's rule (version numbers), atoi's
  };
  const row rows[] = {
      {"", 0, 0},
      {"42", 42, 42},
      {"007x", 7, 7},
      {" 12", 0, 12},
      {"\t\n\v\f\r-3", 0, -3},
      {"  +4", 0, 4},
      {"- 5", 0, 0},
      {" ", 0, 0},
      {"x7", 0, 0},
      {"2147483647", max32, max32},
      {"2147483648", max32, max32},
      {" -2147483648", 0, min32},
      {"-99999999999", min32, min32},
      {std::string("6\0" "7", 3), 6, 6},
  };
  for (const row& r : rows) {
    EXPECT_EQ(leading_integer(r.text, leading_blanks::refused, leading_sign::accepted), r.refused)
        << '"' << r.text << '"';
    EXPECT_EQ(leading_integer(r.text, leading_blanks::skipped, leading_sign::accepted), r.skipped)
        << '"' << r.text << '"';
  }
}

// The sign-in's login state, list record codes and price parts: no blank
// before the number, a sign taken.
TEST(leading_integer, sign_in_fields_refuse_blanks_and_take_a_sign) {
  expect_rows({{"", 0}, {"1", 1}, {"000568", 568}, {"12abc", 12}, {"12 3", 12}, {"00000000000000000000042", 42},
               {" 1", 0}, {"\t1", 0}, {"\n1", 0}, {"\r1", 0}, {wide_space_utf8 + "1", 0},
               {"-7", -7}, {"+5", 5}, {"- 5", 0}, {"+-5", 0}, {"-", 0},
               {"2147483647", max32}, {"2147483648", max32}, {"-2147483648", min32}, {"-2147483649", min32}},
              leading_blanks::refused, leading_sign::accepted);
}

// herald's version numbers (year, sp, description line count): atoi's
// blanks skipped, a sign taken.
TEST(leading_integer, version_numbers_skip_the_c_blanks) {
  expect_rows({{"", 0}, {"2009", 2009}, {"05", 5}, {"7x", 7},
               {" 12", 12}, {"\t12", 12}, {"\n12", 12}, {"\r12", 12}, {"\v\f12", 12}, {" \r\n 3 ", 3},
               {wide_space_utf8 + "12", 0},
               {"-3", -3}, {" +4", 4}, {"- 4", 0},
               {"99999999999", max32}, {"-99999999999", min32}},
              leading_blanks::skipped, leading_sign::accepted);
}

// The browser desk's web_port setting: atoi's reading, but a number beyond
// 32 bits held at the nearest 32-bit value (refused as a port) where atoi
// would wrap it ("4294967297" was 1 under glibc's atoi).
TEST(leading_integer, web_port_reads_as_atoi_held_at_32_bits) {
  expect_rows({{"", 0}, {"0", 0}, {"8080", 8080}, {"8080 # the desk", 8080}, {"0x50", 0},
               {" 8080", 8080}, {"\t8080\r", 8080}, {"\n8080", 8080}, {"\r8080", 8080}, {wide_space_gbk + "8080", 0},
               {"+80", 80}, {"-1", -1},
               {"65535", 65535}, {"65536", 65536}, {"4294967297", max32}, {"99999999999", max32},
               {"-99999999999", min32}},
              leading_blanks::skipped, leading_sign::accepted);
}

// The chart history settings (KType0 .. KType6 of general.cfg): only spaces
// and tabs before the sign; a line break or another blank first reads 0.
TEST(leading_integer, chart_settings_skip_spaces_and_tabs_only) {
  expect_rows({{"", 0}, {"12", 12}, {"7days", 7}, {"x7", 0},
               {" 12", 12}, {"\t12", 12}, {" \t \t-12", -12},
               {"\n12", 0}, {"\r12", 0}, {"\v12", 0}, {"\f12", 0}, {" \n12", 0}, {wide_space_utf8 + "12", 0},
               {"-3", -3}, {"+4", 4}, {"- 4", 0}, {"--4", 0},
               {"2147483647", max32}, {"99999999999", max32}, {"-2147483648", min32}, {"-99999999999", min32}},
              leading_blanks::spaces_and_tabs, leading_sign::accepted);
}

// The database's code numbers (market lookup, loading, date limits, the
// import tool) and the desk's six-digit codes: digits only, no blank, no
// sign; never negative.
TEST(leading_integer, code_numbers_take_digits_only) {
  expect_rows({{"", 0}, {"000001", 1}, {"600000", 600000}, {"399001", 399001}, {"600000.sh", 600000},
               {"600000x", 600000}, {"abc", 0}, {std::string("60\0" "0000", 7), 60},
               {" 1", 0}, {"\t1", 0}, {"\n1", 0}, {"\r1", 0}, {wide_space_utf8 + "1", 0},
               {"-5", 0}, {"+5", 0}, {"-99999999999", 0},
               {"2147483647", max32}, {"2147483648", max32}, {"99999999999", max32}},
              leading_blanks::refused, leading_sign::refused);
}

}  // namespace
