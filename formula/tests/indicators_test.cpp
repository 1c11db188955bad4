// The indicators against values worked out by hand (fractions in the
// comments), small periods so that every step shows.
#include "formula/indicators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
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

TEST(indicators, kdj_starts_at_the_first_full_window_from_its_rsv) {
  const series high = {10, 12, 13, 13};
  const series low = {8, 9, 11, 12};
  const series close = {9, 11, 12, 12};
  series k(4), d(4), j(4);
  ASSERT_TRUE(indicators::kdj(high, low, close, 3, 3, 3, k, d, j));
  // RSV = 80 (bars 0-2: 8..13), 75 (bars 1-3: 9..13); K and D start at 80,
  // then K = (75 + 2 x 80) / 3 = 235/3, D = (235/3 + 2 x 80) / 3 = 715/9.
  expect_series(k, {nan_value, nan_value, 80, 235.0 / 3});
  expect_series(d, {nan_value, nan_value, 80, 715.0 / 9});
  expect_series(j, {nan_value, nan_value, 80, 235 - 2 * 715.0 / 9});
  // No range at all: the neutral 50 from the first full window on.
  const series flat = {10, 10, 10};
  series k2(3), d2(3), j2(3);
  ASSERT_TRUE(indicators::kdj(flat, flat, flat, 2, 3, 3, k2, d2, j2));
  expect_series(k2, {nan_value, 50, 50});
  expect_series(j2, {nan_value, 50, 50});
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

TEST(indicators, obv_wr_cci_bias_and_dmi_take_their_neutral_values_over_a_flat_stretch_and_go_on) {
  // Four bars at 10 (a suspension), then H 12, L 10, C 11.5, volume 300.
  const series high = {10, 10, 10, 10, 12};
  const series low = {10, 10, 10, 10, 10};
  const series close = {10, 10, 10, 10, 11.5};
  const series volume = {100, 100, 100, 100, 300};
  series out(5);
  ASSERT_TRUE(indicators::obv(close, volume, out));
  expect_series(out, {nan_value, 0, 0, 0, 300});
  ASSERT_TRUE(indicators::williams_r(high, low, close, 2, out));
  // Bar 4: (12 - 11.5) / (12 - 10) x 100.
  expect_series(out, {nan_value, 50, 50, 50, 25});
  ASSERT_TRUE(indicators::cci(high, low, close, 2, out));
  // Bar 4: TP 10 and 33.5/3 lie 7/12 either side of their mean, so
  // (7/12) / (0.015 x 7/12).
  expect_series(out, {nan_value, 0, 0, 0, 200.0 / 3});
  ASSERT_TRUE(indicators::bias(close, 2, out));
  // Bar 4: (11.5 - 10.75) / 10.75 x 100.
  expect_series(out, {nan_value, 0, 0, 0, 300.0 / 43});

  series pdi(5), mdi(5), adx(5), adxr(5);
  ASSERT_TRUE(indicators::dmi(high, low, close, 2, 2, pdi, mdi, adx, adxr));
  // Bar 4: TR = 2 and +DM = 2 (the high rose 2, the low did not fall), so
  // over bars 3-4 PDI = 100, MDI = 0, DX = 100 and ADX = (0 + 100) / 2.
  expect_series(pdi, {nan_value, nan_value, 0, 0, 100});
  expect_series(mdi, {nan_value, nan_value, 0, 0, 0});
  expect_series(adx, {nan_value, nan_value, nan_value, 0, 50});
  expect_series(adxr, series(5, nan_value));
}

TEST(indicators, dmi_counts_only_the_larger_movement_of_an_outside_bar) {
  // Bar 1 reaches 0.5 higher and 1 lower: -DM 1 of TR 2.5. Bar 2 reaches
  // 0.5 either way: neither counts (DX 0 / 0 -> 0). Bar 3: +DM 1 of TR 5.
  const series high = {10, 10.5, 11, 12};
  const series low = {9, 8, 7.5, 7};
  const series close = {9.5, 8.5, 10, 11};
  series pdi(4), mdi(4), adx(4), adxr(4);
  ASSERT_TRUE(indicators::dmi(high, low, close, 1, 1, pdi, mdi, adx, adxr));
  expect_series(pdi, {nan_value, 0, 0, 20});
  expect_series(mdi, {nan_value, 40, 0, 0});
  expect_series(adx, {nan_value, 100, 0, 100});
  expect_series(adxr, {nan_value, nan_value, 50, 50});
}

TEST(indicators, sar_starts_from_the_extreme_of_four_bars_turns_and_is_held_by_the_previous_bars) {
  struct sar_case {
    const char* name;
    series high, low, close;
    double step, limit;
    series expected;
  };
  const std::vector<sar_case> cases = {
      // Falling (9.0 < 9.8): SAR 10, EP 8.9. Bar 4: 10 - 0.02 x 1.1 = 9.978,
      // a new low 8.6 and AF 0.04. Bar 5: 9.978 - 0.04 x 1.378 = 9.92288, a
      // new low 8.5. Bar 6 spans 8.3 to 10.5, above 9.92288 - 0.06 x 1.42288:
      // the trend turns and the stop goes to the bar's own low 8.3, below EP.
      {"falling, turning on a wide bar",
       {10, 9.8, 9.6, 9.4, 9.2, 9.0, 10.5},
       {9.5, 9.3, 9.1, 8.9, 8.6, 8.5, 8.3},
       {9.8, 9.5, 9.2, 9.0, 8.8, 8.7, 10.2},
       0.02,
       0.2,
       {nan_value, nan_value, nan_value, 10, 9.978, 9.92288, 8.3}},
      // Step = limit = 0.2: bar 4 falls to 9.78 and makes the extreme 8.0;
      // bar 5's 9.78 - 0.2 x 1.78 = 9.424 is held at the high 9.7 of the bar
      // before the previous one.
      {"falling, held by the high two bars back",
       {10, 9.8, 9.6, 9.7, 9.3, 8.6},
       {9.5, 9.3, 9.1, 8.9, 8.0, 8.2},
       {9.8, 9.5, 9.2, 9.0, 8.2, 8.4},
       0.2,
       0.2,
       {nan_value, nan_value, nan_value, 10, 9.78, 9.7}},
      // A level close after four bars counts as rising: SAR 9.6, EP 11. Bar 4
      // spans 9.0 to 11.5: its low goes below 9.628, and the stop turns to
      // the bar's own high 11.5 rather than the nearer EP. Bar 5:
      // 11.5 - 0.02 x 2.5 is held at the high 11.5 of bar 4.
      {"level, turning on a wide bar",
       {10, 10.4, 10.8, 11, 11.5, 9.5},
       {9.6, 10, 10.4, 10.6, 9.0, 8.8},
       {10, 10.3, 10.5, 10, 9.2, 9.0},
       0.02,
       0.2,
       {nan_value, nan_value, nan_value, 9.6, 11.5, 11.5}},
      {"fewer than four bars", {10, 10, 10}, {10, 10, 10}, {10, 10, 10}, 0.02, 0.2, series(3, nan_value)},
  };
  for (const sar_case& c : cases) {
    SCOPED_TRACE(c.name);
    series out(c.close.size(), 7.0);
    ASSERT_TRUE(indicators::sar(c.high, c.low, c.close, c.step, c.limit, out));
    expect_series(out, c.expected);
  }
}

TEST(indicators, periods_up_to_the_largest_int_leave_values_undefined_or_barely_moving) {
  const series x = {10, 20, 30};
  const int huge = std::numeric_limits<int>::max();
  series out(3), a(3), b(3), c(3), d(3);
  ASSERT_TRUE(indicators::exponential_average(x, huge, out));
  EXPECT_EQ(out[0], 10);
  EXPECT_NEAR(out[1], 10, 1e-6);
  ASSERT_TRUE(indicators::moving_average(x, huge, out));
  expect_series(out, series(3, nan_value));
  ASSERT_TRUE(indicators::rsi(x, huge, out));
  expect_series(out, {nan_value, 100, 100});
  ASSERT_TRUE(indicators::kdj(x, x, x, huge, huge, huge, a, b, c));
  expect_series(a, series(3, nan_value));
  ASSERT_TRUE(indicators::dmi(x, x, x, huge, huge, a, b, c, d));
  expect_series(d, series(3, nan_value));
  ASSERT_TRUE(indicators::cci(x, x, x, huge, out));
  expect_series(out, series(3, nan_value));
}

TEST(indicators, parameters_below_their_minimum_or_outputs_of_another_length_are_refused_untouched) {
  const series x = {10, 11, 12, 13, 14};
  series a(5, 7.0), b(5, 7.0), c(5, 7.0), d(5, 7.0), short_out(4, 7.0);
  using call = std::function<bool()>;
  const std::vector<std::pair<const char*, call>> cases = {
      {"ma 0", [&] { return indicators::moving_average(x, 0, a); }},
      {"ema -1", [&] { return indicators::exponential_average(x, -1, a); }},
      {"ema short", [&] { return indicators::exponential_average(x, 3, short_out); }},
      {"macd signal 0", [&] { return indicators::macd(x, 12, 26, 0, a, b, c); }},
      {"macd short", [&] { return indicators::macd(x, 12, 26, 9, a, b, short_out); }},
      {"kdj m2 0", [&] { return indicators::kdj(x, x, x, 9, 3, 0, a, b, c); }},
      {"kdj short high", [&] { return indicators::kdj(series(4, 1), x, x, 9, 3, 3, a, b, c); }},
      {"rsi 0", [&] { return indicators::rsi(x, 0, a); }},
      {"boll 1", [&] { return indicators::boll(x, 1, 2, a, b, c); }},
      {"obv short volume", [&] { return indicators::obv(x, series(4, 1), a); }},
      {"obv short", [&] { return indicators::obv(x, x, short_out); }},
      {"dmi n 0", [&] { return indicators::dmi(x, x, x, 0, 6, a, b, c, d); }},
      {"dmi m 0", [&] { return indicators::dmi(x, x, x, 14, 0, a, b, c, d); }},
      {"dmi short", [&] { return indicators::dmi(x, x, x, 14, 6, a, b, c, short_out); }},
      {"wr 0", [&] { return indicators::williams_r(x, x, x, 0, a); }},
      {"wr short low", [&] { return indicators::williams_r(x, series(4, 1), x, 10, a); }},
      {"cci 0", [&] { return indicators::cci(x, x, x, 0, a); }},
      {"bias 0", [&] { return indicators::bias(x, 0, a); }},
      {"sar step 0", [&] { return indicators::sar(x, x, x, 0, 0.2, a); }},
      {"sar step above limit", [&] { return indicators::sar(x, x, x, 0.3, 0.2, a); }},
      {"sar limit above 1", [&] { return indicators::sar(x, x, x, 0.02, 1.5, a); }},
      {"sar step NaN", [&] { return indicators::sar(x, x, x, nan_value, 0.2, a); }},
      {"sar short", [&] { return indicators::sar(x, x, x, 0.02, 0.2, short_out); }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(run());
    for (const series* s : {&a, &b, &c, &d, &short_out})
      for (double v : *s) EXPECT_EQ(v, 7.0);
  }
}

}  // namespace
