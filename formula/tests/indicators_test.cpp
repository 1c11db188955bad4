// The indicators against values worked out by hand (fractions in the
// comments), small periods so that every step shows.
#include "formula/indicators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using series = std::vector<double>;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

void expect_series(const series& actual, const series& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(actual[i])) << actual[i];
    else
      EXPECT_NEAR(actual[i], expected[i], 1e-9);
  }
}

TEST(indicators, moving_average_starts_once_a_window_is_full) {
  const series x = {10, 11, 12, 13, 14};
  series out(x.size());
  ASSERT_TRUE(indicators::moving_average(x, 3, out));
  expect_series(out, {nan_value, nan_value, 11, 12, 13});
  ASSERT_TRUE(indicators::moving_average(x, 1, out));
  expect_series(out, x);
  ASSERT_TRUE(indicators::moving_average(x, 6, out));
  expect_series(out, series(5, nan_value));
  EXPECT_FALSE(indicators::moving_average(x, 0, out));
  series short_out(4);
  EXPECT_FALSE(indicators::moving_average(x, 3, short_out));
}

TEST(indicators, exponential_average_starts_at_the_first_value) {
  const series x = {10, 11, 12, 13, 14};
  series out(x.size());
  ASSERT_TRUE(indicators::exponential_average(x, 3, out));
  // (2 x + 2 e) / 4 each step.
  expect_series(out, {10, 10.5, 11.25, 12.125, 13.0625});
}

TEST(indicators, macd_is_the_difference_of_two_averages_against_its_own_average) {
  const series close = {10, 12, 11};
  series dif(3), dea(3), bar(3);
  ASSERT_TRUE(indicators::macd(close, 2, 3, 2, dif, dea, bar));
  // EMA2 = 10, 34/3, 100/9; EMA3 = 10, 11, 11.
  expect_series(dif, {0, 1.0 / 3, 1.0 / 9});
  expect_series(dea, {0, 2.0 / 9, 4.0 / 27});
  expect_series(bar, {0, 2.0 / 9, -2.0 / 27});
}

TEST(indicators, kdj_over_the_last_n_bars_with_50_before_the_first) {
  const series high = {10, 12, 13, 13};
  const series low = {8, 9, 11, 12};
  const series close = {9, 11, 12, 12};
  series k(4), d(4), j(4);
  ASSERT_TRUE(indicators::kdj(high, low, close, 3, 3, 3, k, d, j));
  // RSV = 50, 75 (over two bars), 80 (three), 75 (bars 1-3: 9..13).
  expect_series(k, {50, 175.0 / 3, 590.0 / 9, 1855.0 / 27});
  expect_series(d, {50, 475.0 / 9, 1540.0 / 27, (2 * 1540.0 / 27 + 1855.0 / 27) / 3});
  expect_series(j, {50, 625.0 / 9, 2230.0 / 27, 3 * 1855.0 / 27 - 2 * (2 * 1540.0 / 27 + 1855.0 / 27) / 3});
  // No range at all: the neutral 50 throughout.
  const series flat = {10, 10, 10};
  series k2(3), d2(3), j2(3);
  ASSERT_TRUE(indicators::kdj(flat, flat, flat, 9, 3, 3, k2, d2, j2));
  expect_series(k2, {50, 50, 50});
  expect_series(j2, {50, 50, 50});
}

TEST(indicators, rsi_of_gains_against_all_moves) {
  const series close = {10, 11, 10.5, 12};
  series out(4);
  ASSERT_TRUE(indicators::rsi(close, 2, out));
  // Gains 1, 0, 1.5 and moves 1, 0.5, 1.5 averaged as (x + e) / 2.
  expect_series(out, {nan_value, 100, 200.0 / 3, 800.0 / 9});
  const series flat = {10, 10, 10};
  series flat_out(3);
  ASSERT_TRUE(indicators::rsi(flat, 6, flat_out));
  expect_series(flat_out, {nan_value, 50, 50});
}

TEST(indicators, boll_bands_are_width_sample_deviations_around_the_average) {
  const series close = {1, 2, 3, 5};
  series mid(4), upper(4), lower(4);
  ASSERT_TRUE(indicators::boll(close, 3, 2, mid, upper, lower));
  // Window 1,2,3: deviation 1. Window 2,3,5: mean 10/3, variance 7/3.
  expect_series(mid, {nan_value, nan_value, 2, 10.0 / 3});
  expect_series(upper, {nan_value, nan_value, 4, 10.0 / 3 + 2 * std::sqrt(7.0 / 3)});
  expect_series(lower, {nan_value, nan_value, 0, 10.0 / 3 - 2 * std::sqrt(7.0 / 3)});
  EXPECT_FALSE(indicators::boll(close, 1, 2, mid, upper, lower));
}

}  // namespace
