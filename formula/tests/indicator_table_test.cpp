// Every indicator over one 13-bar table: a rise, a fall, a recovery and a
// repeated close. The expected values come from
// formula/tests/derive_indicator_table.py, which computes each indicator
// once in exact fractions straight from its formula (REF, SUM, MA, HHV,
// LLV, SMA, EMA over lists) and prints them; they are pasted here as
// literals. A few steps are worked by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "formula/indicator_parameters.h"
#include "formula/indicators.h"

namespace {

using series = std::vector<double>;
// Runs the indicators over one shared table of 13 bars and compares whole output lines with
// literal values, so both the first defined bar and the later course of each line are checked. A
// test fills its outputs with a marker through fresh(), calls the indicator, and hands the result
// to expect_series, where NaN in the expected line means the value must be undefined. The input
// columns feed all the tests, so changing one price or volume means deriving the expected lines
// again. Short periods appear beside the usual ones so that more of the 13 bars carry values.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

const series high = {10.0, 10.5, 11.0, 11.5, 12.0, 12.4, 12.2, 11.6, 11.0, 10.8, 11.4, 11.8, 11.5};
const series low = {9.0, 9.2, 10.0, 10.6, 11.0, 11.5, 11.2, 10.6, 10.2, 10.0, 10.5, 11.0, 10.8};
// The closes rise to 12.0 at bar 5, fall to 10.4 at bar 8, recover to 11.3 at bar 10, then stand
// at 11.0 twice. The repeated close is what exercises the case of no change in RSI and OBV.
const series close = {9.5, 10.2, 10.8, 11.2, 11.8, 12.0, 11.4, 10.8, 10.4, 10.6, 11.3, 11.0, 11.0};
const series volume = {100, 200, 150, 300, 250, 100, 400, 350, 200, 150, 300, 250, 100};

// Compares bar by bar to within 1e-9. NaN never equals NaN, so undefined bars need their own
// branch; a NaN where a number is expected fails too, because the distance to it is not within the
// tolerance. The ASSERT on the sizes leaves only this helper, not the calling test, but it does
// keep the loop from reading past the shorter series.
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

// An output of the length the indicators demand, filled with -1.0, a value that no expected line
// contains. A bar that an indicator forgets to write, even one that should be NaN, therefore shows
// up as a failure.
series fresh() { return series(close.size(), -1.0); }

TEST(indicator_table, averages_and_macd) {
  const series ma3 = {nan_value,
                      nan_value,
                      10.166666666666666,
                      10.733333333333333,
                      11.266666666666667,
                      11.666666666666666,
                      11.733333333333333,
                      11.4,
                      10.866666666666667,
                      10.6,
                      10.766666666666667,
                      10.966666666666667,
                      11.1};
  // With N = 3 each step is (2 x + 2 e) / 4, the midpoint of the close and the previous average:
  // (10.2 + 9.5) / 2 = 9.85 at bar 1.
  const series ema3 = {
      9.5,         9.85,         10.325,        10.7625,        11.28125,        11.640625,       11.5203125,
      11.16015625, 10.780078125, 10.6900390625, 10.99501953125, 10.997509765625, 10.9987548828125};
  // MACD(3,6,2) at bar 1: the fast average is 9.85 and the slow one (2 x 10.2 + 5 x 9.5) / 7 =
  // 9.7, so DIF = 0.15.
  const series dif = {0.0,
                      0.15,
                      0.3107142857142857,
                      0.4094387755102041,
                      0.5147776967930029,
                      0.5217162119950021,
                      0.3210919371392872,
                      0.07499870509949086,
                      -0.10932012135750653,
                      -0.11667397061250466,
                      0.0473673647410681,
                      0.03490107526147721,
                      0.025462961124269438};
  // DEA starts from the first DIF, which is 0, and then takes (2 DIF + DEA') / 3: 0.3 / 3 = 0.1 at
  // bar 1.
  const series dea = {0.0,
                      0.1,
                      0.24047619047619048,
                      0.35311791383219954,
                      0.4608911024727351,
                      0.5014411754875797,
                      0.3812083499220514,
                      0.17706858670701103,
                      -0.013857218669334008,
                      -0.08240171996478111,
                      0.004111003172451694,
                      0.024637717898468706,
                      0.025187880049002527};
  // The bar carries the factor 2: 2 x (0.15 - 0.1) = 0.1 at bar 1. It turns negative at bar 6,
  // while DIF itself is still above zero, because DIF has dropped below DEA.
  const series macd = {0.0,
                       0.1,
                       0.14047619047619048,
                       0.11264172335600907,
                       0.10777318864053557,
                       0.04055007301484464,
                       -0.12023282556552838,
                       -0.20413976321504035,
                       -0.19092580537634504,
                       -0.0685445012954471,
                       0.08651272313723281,
                       0.020526714726017012,
                       0.0005501621505338207};
  series out = fresh();
  ASSERT_TRUE(indicators::moving_average(close, 3, out));
  expect_series(out, ma3);
  ASSERT_TRUE(indicators::exponential_average(close, 3, out));
  expect_series(out, ema3);
  series d = fresh(), e = fresh(), m = fresh();
  ASSERT_TRUE(indicators::macd(close, 3, 6, 2, d, e, m));
  expect_series(d, dif);
  expect_series(e, dea);
  expect_series(m, macd);
}

TEST(indicator_table, kdj_starts_once_n_bars_exist_from_the_first_rsv) {
  // KDJ(9,3,3) at bar 8: window 0..8 spans 9.0..12.4, so RSV = 1.4 / 3.4 x 100
  // and K = D = J = RSV there.
  const series kdj_k = {nan_value,         nan_value,        nan_value,         nan_value,        nan_value,
                        nan_value,         nan_value,        nan_value,         41.1764705882353, 42.03431372549019,
                        46.07843137254902, 44.6078431372549, 43.627450980392155};
  // Bar 9 shows the smoothing. The window 1..9 spans 9.2..12.4, so RSV = 1.4 / 3.2 x 100 = 43.75,
  // K = (43.75 + 2 x 41.176) / 3 = 42.034 and D = (42.034 + 2 x 41.176) / 3 = 41.462.
  const series kdj_d = {nan_value,         nan_value,          nan_value,         nan_value,        nan_value,
                        nan_value,         nan_value,          nan_value,         41.1764705882353, 41.462418300653596,
                        43.00108932461874, 43.536673928830794, 43.566932946017914};
  const series kdj_j = {nan_value,          nan_value,         nan_value,        nan_value,        nan_value,
                        nan_value,          nan_value,         nan_value,        41.1764705882353, 43.178104575163395,
                        52.233115468409586, 46.75018155410312, 43.74848704914064};
  // KDJ(3,2,2) starts at bar 2 with RSV = (10.8 - 9.0) / (11.0 - 9.0) x 100 = 90. At bar 3 RSV is
  // 2.0 / 2.3 x 100 = 86.957, and K is its mean with 90, 88.478.
  const series kdj3_k = {nan_value,          nan_value,          90.0,
                         88.47826086956522,  89.23913043478261,  83.5084541062802,
                         56.03994133885438,  33.575526224982745, 21.787763112491373,
                         29.643881556245688, 61.250512206694275, 58.40303388112491,
                         48.43228617133169};
  const series kdj3_d = {nan_value,         nan_value,          90.0,
                         89.23913043478261, 89.23913043478261,  86.3737922705314,
                         71.2068668046929,  52.391196514837816, 37.089479813664596,
                         33.36668068495514, 47.308596445824705, 52.85581516347481,
                         50.64405066740325};
  // J is not limited to 0..100: at bar 7 it is 3 x 33.576 - 2 x 52.391 = -4.056.
  const series kdj3_j = {nan_value,          nan_value,          90.0,
                         86.95652173913044,  89.23913043478261,  77.77777777777777,
                         25.706090407177363, -4.055814354727398, -8.815670289855072,
                         22.198283298826777, 89.13434372843341,  69.49747131642512,
                         44.008757179188564};
  struct kdj_case {
    int n, m1, m2;
    // References to the expected lines above, which live until the test ends and so outlast the
    // cases.
    const series &k, &d, &j;
  };
  for (const kdj_case& c :
       {kdj_case{KDJ_N, KDJ_M1, KDJ_M2, kdj_k, kdj_d, kdj_j}, kdj_case{3, 2, 2, kdj3_k, kdj3_d, kdj3_j}}) {
    SCOPED_TRACE(c.n);
    series k = fresh(), d = fresh(), j = fresh();
    ASSERT_TRUE(indicators::kdj(high, low, close, c.n, c.m1, c.m2, k, d, j));
    expect_series(k, c.k);
    expect_series(d, c.d);
    expect_series(j, c.j);
  }
}

TEST(indicator_table, rsi_of_the_usual_and_a_short_period) {
  // While the closes have only risen, gains and moves have the same average and RSI is exactly
  // 100; the first fall, at bar 6, separates them.
  const series rsi6 = {nan_value,
                       100.0,
                       100.0,
                       100.0,
                       100.0,
                       100.0,
                       82.31159436773504,
                       67.89924229061664,
                       59.55676664281214,
                       62.33351405116943,
                       70.76407745478731,
                       63.45938684443338,
                       63.45938684443338};
  // At bar 6 with N = 3 the average gain is 0.3045 and the average move 0.5045, so RSI = 60.36.
  // Bar 12 repeats bar 11 because an unchanged close shrinks both averages by the same factor and
  // leaves their ratio alone.
  const series rsi3 = {nan_value,
                       100.0,
                       100.0,
                       100.0,
                       100.0,
                       100.0,
                       60.35889070146819,
                       37.851662404092075,
                       27.570789865871834,
                       39.828213263174185,
                       68.13735031090259,
                       52.31490402576616,
                       52.31490402576616};
  for (const auto& [period, expected] : {std::pair{RSI_PERIODS[0], rsi6}, std::pair{3, rsi3}}) {
    SCOPED_TRACE(period);
    series out = fresh();
    ASSERT_TRUE(indicators::rsi(close, period, out));
    expect_series(out, expected);
  }
}

// Bar 0 has no previous close, so its volume of 100 never enters the sum: bar 1 stands at 200, not
// 300. Bar 6 is the first fall and takes 400 from 1000.
TEST(indicator_table, obv_adds_the_volume_of_rising_bars_and_takes_that_of_falling_ones) {
  // Bar 12 closes where bar 11 did: its 100 shares count for nothing.
  const series obv = {nan_value, 200.0, 350.0, 650.0, 900.0, 1000.0, 600.0, 250.0, 50.0, 200.0, 500.0, 250.0, 250.0};
  series out = fresh();
  ASSERT_TRUE(indicators::obv(close, volume, out));
  expect_series(out, obv);
}

TEST(indicator_table, dmi_sums_the_ranges_and_movements) {
  // Bar 3 with N = 3: TR = 1.3, 1.0, 0.9 and +DM = 0.5 three times, so
  // PDI = 1.5 / 3.2 x 100 = 46.875 and MDI = 0.
  const series pdi = {
      nan_value, nan_value, nan_value, 46.875, 51.724137931034484, 50.0, 31.03448275862069, 13.793103448275861,
      0.0,       0.0,       24.0,      40.0,   41.666666666666664};
  // The first downward movement comes at bar 6, where the low drops 0.3 and the high does not
  // rise. Over bars 4-6 the ranges sum to 2.9, so MDI = 0.3 / 2.9 x 100 = 10.345.
  const series mdi = {nan_value,
                      nan_value,
                      nan_value,
                      0.0,
                      0.0,
                      0.0,
                      10.344827586206897,
                      31.03448275862069,
                      46.42857142857143,
                      46.15384615384615,
                      24.0,
                      8.0,
                      8.333333333333334};
  // With M = 2 each value is the mean of two ratios. Bar 6 has (100 + 50) / 2 = 75; at bar 10 PDI
  // and MDI are both 24, so that bar's ratio is 0 and ADX = (100 + 0) / 2.
  const series adx = {nan_value,
                      nan_value,
                      nan_value,
                      nan_value,
                      100.0,
                      100.0,
                      75.0,
                      44.23076923076923,
                      69.23076923076923,
                      100.0,
                      50.0,
                      33.333333333333336,
                      66.66666666666667};
  // Pairs each ADX with the one two bars earlier, so it starts at bar 6, two bars after ADX does:
  // (75 + 100) / 2 = 87.5.
  const series adxr = {nan_value,
                       nan_value,
                       nan_value,
                       nan_value,
                       nan_value,
                       nan_value,
                       87.5,
                       72.11538461538461,
                       72.11538461538461,
                       72.11538461538461,
                       59.61538461538461,
                       66.66666666666667,
                       58.333333333333336};
  series p = fresh(), m = fresh(), a = fresh(), r = fresh();
  ASSERT_TRUE(indicators::dmi(high, low, close, 3, 2, p, m, a, r));
  expect_series(p, pdi);
  expect_series(m, mdi);
  expect_series(a, adx);
  expect_series(r, adxr);
}

TEST(indicator_table, wr_cci_and_bias) {
  // Measured down from the top of the window, so a high value means a close near the low. Bar 9:
  // (12.4 - 10.6) / (12.4 - 9.0) x 100 = 52.94.
  const series wr10 = {nan_value, nan_value,          nan_value,         nan_value, nan_value,
                       nan_value, nan_value,          nan_value,         nan_value, 52.94117647058823,
                       34.375,    58.333333333333336, 58.333333333333336};
  const series wr6 = {
      nan_value,         nan_value,        nan_value, nan_value,          nan_value,         11.764705882352942, 31.25,
      66.66666666666667, 90.9090909090909, 75.0,      45.833333333333336, 54.54545454545455, 44.44444444444444};
  // Bar 4: TP is 11.6, the mean of five TP 10.5533 and their mean absolute deviation 0.656, so CCI
  // = 1.0467 / (0.015 x 0.656) = 106.37.
  const series cci5 = {nan_value,           nan_value,          nan_value,          nan_value,
                       106.36856368563686,  100.43668122270742, 36.09341825902335,  -93.66391184573003,
                       -117.24806201550388, -80.43117744610282, 25.641025641025642, 90.9090909090909,
                       45.97701149425287};
  const series bias6 = {nan_value,           nan_value,          nan_value,          nan_value,
                        nan_value,           9.923664122137405,  1.4836795252225519, -4.705882352941177,
                        -7.6923076923076925, -5.074626865671642, 1.9548872180451127, 0.7633587786259542,
                        1.3824884792626728};
  // Bar 9 closes at 10.6, exactly the mean of 10.8, 10.4 and 10.6, hence 0. The tolerance matters
  // there, as a computed mean may differ in its last bits.
  const series bias3 = {
      nan_value,         nan_value,          6.229508196721311,   4.3478260869565215, 4.733727810650888,
      2.857142857142857, -2.840909090909091, -5.2631578947368425, -4.294478527607362, 0.0,
      4.953560371517028, 0.303951367781155,  -0.9009009009009009};
  series out = fresh();
  ASSERT_TRUE(indicators::williams_r(high, low, close, WR_PERIODS[0], out));
  expect_series(out, wr10);
  ASSERT_TRUE(indicators::williams_r(high, low, close, WR_PERIODS[1], out));
  expect_series(out, wr6);
  ASSERT_TRUE(indicators::cci(high, low, close, 5, out));
  expect_series(out, cci5);
  ASSERT_TRUE(indicators::bias(close, BIAS_PERIODS[0], out));
  expect_series(out, bias6);
  ASSERT_TRUE(indicators::bias(close, 3, out));
  expect_series(out, bias3);
}

TEST(indicator_table, sar_follows_the_trend_and_turns) {
  // Rising from bar 3 (11.2 >= 9.5): SAR = 9.0, EP = 11.5. With 0.02 / 0.2 it
  // never turns; at bar 10 it is held at the low 10.0 of bar 9.
  const series sar = {nan_value, nan_value,   nan_value,     9.0,  9.05, 9.168, 9.36192,
                      9.5442048, 9.715552512, 9.87661936128, 10.0, 10.0, 10.144};
  // With 0.1 / 0.2: the factor reaches its limit at bar 5; bar 7's low 10.6
  // goes below 10.736, so SAR jumps to the extreme 12.4; bar 11's high 11.8
  // goes above 11.4 (held at bar 10's high), so it jumps to the low 10.0.
  const series sar_fast = {nan_value, nan_value, nan_value, 9.0,     9.25, 9.8,  10.32,
                           12.4,      12.22,     11.816,    11.4528, 10.0, 10.18};
  // The slow case at bar 11 would reach 10.0 + 0.06 x 2.4 = 10.144, but it is held at 10.0 again,
  // since the low of bar 9 is still one of the two previous lows. Bar 12 is free of it and takes
  // 10.144.
  series out = fresh();
  ASSERT_TRUE(indicators::sar(high, low, close, SAR_STEP, SAR_LIMIT, out));
  expect_series(out, sar);
  // A turn also resets the factor to the step: after bar 7, bar 8 is 12.4 - 0.1 x (12.4 - 10.6) =
  // 12.22. The new low of 10.2 then brings the factor back to 0.2 for bar 9.
  ASSERT_TRUE(indicators::sar(high, low, close, 0.1, 0.2, out));
  expect_series(out, sar_fast);
}

}  // namespace
