// The leading integer under both rules, on the same texts: the rules differ
// only in blanks before the sign.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/leading_integer.h"

namespace {

constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();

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
    EXPECT_EQ(leading_integer(r.text, leading_blanks::refused), r.refused) << '"' << r.text << '"';
    EXPECT_EQ(leading_integer(r.text, leading_blanks::skipped), r.skipped) << '"' << r.text << '"';
  }
}

}  // namespace
