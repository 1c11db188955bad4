// The real formula module file: its operations read chart bars and answer
// through the table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "database/chart_bar.h"
#include "formula/formula_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"

namespace {

chart_bar bar(int high_cents, int low_cents, int close_cents, std::int64_t volume) {
  chart_bar b{};
  b.open = price3::from_cents(close_cents);
  b.high = price3::from_cents(high_cents);
  b.low = price3::from_cents(low_cents);
  b.close = price3::from_cents(close_cents);
  b.volume = volume;
  return b;
}

struct formula_module_fixture : ::testing::Test {
  fake_host host;
  module_library lib{module_file_names[MODULE_FORMULA]};
  formula_interface* formula = nullptr;
  // Highs, lows and closes of the hand-worked KDJ case, in yuan.
  std::vector<chart_bar> bars = {bar(1000, 800, 900, 100), bar(1200, 900, 1100, 200), bar(1300, 1100, 1200, 600),
                                 bar(1300, 1200, 1200, 300)};

  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << lib.error();
    formula = static_cast<formula_interface*>(lib.open(&host));
    ASSERT_NE(formula, nullptr);
  }
  void TearDown() override {
    if (formula) lib.close(formula);
  }
};

TEST_F(formula_module_fixture, indicators_read_the_bars_prices_in_yuan_and_volumes) {
  const int n = int(bars.size());
  std::vector<double> out(bars.size());
  ASSERT_EQ(formula->moving_average(bars.data(), n, 2, out.data()), n);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_DOUBLE_EQ(out[1], 10.0);
  EXPECT_DOUBLE_EQ(out[3], 12.0);
  ASSERT_EQ(formula->volume_average(bars.data(), n, 2, out.data()), n);
  EXPECT_DOUBLE_EQ(out[2], 400.0);
  ASSERT_EQ(formula->exponential_average(bars.data(), n, 3, out.data()), n);
  EXPECT_DOUBLE_EQ(out[1], 10.0);  // (2 x 11 + 2 x 9) / 4
  ASSERT_EQ(formula->rsi(bars.data(), n, 2, out.data()), n);
  EXPECT_DOUBLE_EQ(out[1], 100.0);

  std::vector<double> k(bars.size()), d(bars.size()), j(bars.size());
  ASSERT_EQ(formula->kdj(bars.data(), n, 3, 3, 3, k.data(), d.data(), j.data()), n);
  EXPECT_NEAR(k[2], 590.0 / 9, 1e-9);
  std::vector<double> dif(bars.size()), dea(bars.size()), histogram(bars.size());
  ASSERT_EQ(formula->macd(bars.data(), n, MACD_FAST, MACD_SLOW, MACD_SIGNAL, dif.data(), dea.data(), histogram.data()),
            n);
  EXPECT_DOUBLE_EQ(dif[0], 0.0);
  EXPECT_DOUBLE_EQ(histogram[3], 2 * (dif[3] - dea[3]));
  std::vector<double> mid(bars.size()), upper(bars.size()), lower(bars.size());
  ASSERT_EQ(formula->boll(bars.data(), n, 3, BOLL_WIDTH, mid.data(), upper.data(), lower.data()), n);
  EXPECT_NEAR(mid[2], 32.0 / 3, 1e-9);
}

TEST_F(formula_module_fixture, bad_arguments_answer_zero_and_write_nothing) {
  std::vector<double> out(bars.size(), 7.0);
  EXPECT_EQ(formula->moving_average(nullptr, 4, 2, out.data()), 0);
  EXPECT_EQ(formula->moving_average(bars.data(), 4, 2, nullptr), 0);
  EXPECT_EQ(formula->moving_average(bars.data(), 0, 2, out.data()), 0);
  EXPECT_EQ(formula->rsi(bars.data(), 4, 0, out.data()), 0);
  EXPECT_EQ(formula->boll(bars.data(), 4, 1, 2, out.data(), out.data(), out.data()), 0);
  for (double v : out) EXPECT_EQ(v, 7.0);
  EXPECT_EQ(formula->on_message(MSG_START, 0), 0);
}

}  // namespace
