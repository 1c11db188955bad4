// The parameter record a front end keeps: the usual defaults, and the
// check it runs before it stores a user's change.
#include "formula/indicator_parameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Pins the default indicator parameters and the limits that parameters_valid enforces on them. The
// first test compares the defaults with literal numbers, so a changed default shows up here. The
// second breaks one field at a time in an otherwise default record and expects a refusal, then
// checks that values lying exactly on the limits are still accepted.
TEST(indicator_parameters, defaults_are_the_usual_ones_and_valid) {
  const indicator_parameters p;
  EXPECT_TRUE(parameters_valid(p));
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ((std::vector<int>{p.macd_fast, p.macd_slow, p.macd_signal}), (std::vector<int>{12, 26, 9}));
  EXPECT_EQ((std::vector<int>{p.kdj_n, p.kdj_m1, p.kdj_m2}), (std::vector<int>{9, 3, 3}));
  EXPECT_EQ((std::vector<int>(std::begin(p.rsi_periods), std::end(p.rsi_periods))), (std::vector<int>{6, 12, 24}));
  EXPECT_EQ(p.boll_period, 20);
  EXPECT_EQ(p.boll_width, 2.0);
  EXPECT_EQ((std::vector<int>{p.dmi_n, p.dmi_m}), (std::vector<int>{14, 6}));
  EXPECT_EQ((std::vector<int>(std::begin(p.wr_periods), std::end(p.wr_periods))), (std::vector<int>{10, 6}));
  EXPECT_EQ(p.cci_period, 14);
  EXPECT_EQ((std::vector<int>(std::begin(p.bias_periods), std::end(p.bias_periods))), (std::vector<int>{6, 12, 24}));
  EXPECT_EQ(p.sar_step, 0.02);
  EXPECT_EQ(p.sar_limit, 0.2);
}

TEST(indicator_parameters, one_field_out_of_range_makes_the_record_invalid) {
  using change = std::function<void(indicator_parameters&)>;
  // NaN compares false with everything, so a check written as "width <= 0 is bad" would let it
  // through; the case below guards against that.
  const double nan_value = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<const char*, change>> cases = {
      {"ma", [](indicator_parameters& p) { p.ma_periods[3] = 0; }},
      {"ema", [](indicator_parameters& p) { p.ema_periods[0] = -5; }},
      {"macd", [](indicator_parameters& p) { p.macd_slow = 0; }},
      {"kdj", [](indicator_parameters& p) { p.kdj_m1 = 0; }},
      {"rsi", [](indicator_parameters& p) { p.rsi_periods[2] = 0; }},
      {"boll period", [](indicator_parameters& p) { p.boll_period = 1; }},
      {"boll width 0", [](indicator_parameters& p) { p.boll_width = 0; }},
      {"boll width NaN", [nan_value](indicator_parameters& p) { p.boll_width = nan_value; }},
      {"volume ma", [](indicator_parameters& p) { p.volume_ma_periods[1] = 0; }},
      {"dmi", [](indicator_parameters& p) { p.dmi_m = 0; }},
      {"wr", [](indicator_parameters& p) { p.wr_periods[1] = 0; }},
      {"cci", [](indicator_parameters& p) { p.cci_period = 0; }},
      {"bias", [](indicator_parameters& p) { p.bias_periods[0] = 0; }},
      {"sar step 0", [](indicator_parameters& p) { p.sar_step = 0; }},
      {"sar step above limit", [](indicator_parameters& p) { p.sar_step = 0.25; }},
      {"sar limit above 1", [](indicator_parameters& p) { p.sar_limit = 1.01; }},
      {"sar limit infinite", [](indicator_parameters& p) { p.sar_limit = std::numeric_limits<double>::infinity(); }},
  };
  for (const auto& [name, apply] : cases) {
    SCOPED_TRACE(name);
    // A new default record on each pass, so the one changed field is the only possible cause of
    // the refusal.
    indicator_parameters p;
    apply(p);
    EXPECT_FALSE(parameters_valid(p));
  }
  // The limits are inclusive: a BOLL period of 2 still leaves a divisor of N-1 = 1, the SAR step
  // may equal its limit, that limit may be 1, and a period of 1 is a valid average.
  indicator_parameters edge;
  edge.boll_period = 2;
  edge.sar_step = edge.sar_limit = 1.0;
  edge.ma_periods[0] = 1;
  EXPECT_TRUE(parameters_valid(edge));
}

}  // namespace
