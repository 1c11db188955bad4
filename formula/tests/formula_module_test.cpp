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

// Drives the formula module through its loaded library and function table, with chart bars as
// input instead of plain number series. Bars are built from whole cents while the expected answers
// are in yuan, so a close of 900 must come back as 9.0. The fixture opens the table before a test
// and closes it afterwards, and the tests work on the same four bars, which none of them changes.
// A successful call answers the bar count; a refused one answers 0 and leaves its outputs alone.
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
  // Declared before lib and so destroyed after it, because the module is opened with a pointer to
  // this host.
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
    // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the pointer can still
    // be null here.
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
  // Volumes are averaged as they stand, with no cents-to-yuan scaling: (200 + 600) / 2 = 400 at
  // bar 2.
  ASSERT_EQ(formula->volume_average(bars.data(), n, 2, out.data()), n);
  EXPECT_DOUBLE_EQ(out[2], 400.0);
  ASSERT_EQ(formula->exponential_average(bars.data(), n, 3, out.data()), n);
  EXPECT_DOUBLE_EQ(out[1], 10.0);  // (2 x 11 + 2 x 9) / 4
  ASSERT_EQ(formula->rsi(bars.data(), n, 2, out.data()), n);
  // The only move so far is the rise from 9 to 11, so the gains equal all moves and the ratio is
  // 100.
  EXPECT_DOUBLE_EQ(out[1], 100.0);

  std::vector<double> k(bars.size()), d(bars.size()), j(bars.size());
  ASSERT_EQ(formula->kdj(bars.data(), n, 3, 3, 3, k.data(), d.data(), j.data()), n);
  // RSV over bars 0-2: (12 - 8) / (13 - 8) x 100; K starts there.
  EXPECT_TRUE(std::isnan(k[1]));
  EXPECT_NEAR(k[2], 80.0, 1e-9);
  std::vector<double> dif(bars.size()), dea(bars.size()), histogram(bars.size());
  ASSERT_EQ(formula->macd(bars.data(), n, MACD_FAST, MACD_SLOW, MACD_SIGNAL, dif.data(), dea.data(), histogram.data()),
            n);
  // Both averages start at the first close, so their difference there is 0 whatever the periods
  // are.
  EXPECT_DOUBLE_EQ(dif[0], 0.0);
  // Ties the bar to the two lines of the same call, which holds for any choice of periods.
  EXPECT_DOUBLE_EQ(histogram[3], 2 * (dif[3] - dea[3]));
  std::vector<double> mid(bars.size()), upper(bars.size()), lower(bars.size());
  ASSERT_EQ(formula->boll(bars.data(), n, 3, BOLL_WIDTH, mid.data(), upper.data(), lower.data()), n);
  EXPECT_NEAR(mid[2], 32.0 / 3, 1e-9);
}

TEST_F(formula_module_fixture, the_appended_indicators_read_highs_lows_closes_and_volumes) {
  const int n = int(bars.size());
  std::vector<double> out(bars.size());
  ASSERT_EQ(formula->obv(bars.data(), n, out.data()), n);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_DOUBLE_EQ(out[2], 800.0);  // +200 +600
  EXPECT_DOUBLE_EQ(out[3], 800.0);  // unchanged close
  ASSERT_EQ(formula->williams_r(bars.data(), n, 2, out.data()), n);
  EXPECT_DOUBLE_EQ(out[1], 25.0);  // (12 - 11) / (12 - 8) x 100
  EXPECT_DOUBLE_EQ(out[3], 50.0);  // (13 - 12) / (13 - 11) x 100
  ASSERT_EQ(formula->cci(bars.data(), n, 2, out.data()), n);
  EXPECT_NEAR(out[1], 200.0 / 3, 1e-9);  // TP 9 and 32/3, each 5/6 from the mean
  ASSERT_EQ(formula->bias(bars.data(), n, 2, out.data()), n);
  EXPECT_NEAR(out[1], 10.0, 1e-9);  // (11 - 10) / 10 x 100
  ASSERT_EQ(formula->sar(bars.data(), n, SAR_STEP, SAR_LIMIT, out.data()), n);
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_DOUBLE_EQ(out[3], 8.0);  // rising (12 >= 9): the lowest low of four bars

  std::vector<double> pdi(bars.size()), mdi(bars.size()), adx(bars.size()), adxr(bars.size());
  ASSERT_EQ(formula->dmi(bars.data(), n, 1, 1, pdi.data(), mdi.data(), adx.data(), adxr.data()), n);
  // Bar 1: TR 3 (12 - 9), +DM 2 (the high rose 2, the low did not fall).
  EXPECT_NEAR(pdi[1], 200.0 / 3, 1e-9);
  // The low rose from 8 to 9, so there is no downward movement. With MDI at 0 the ratio |PDI-MDI|
  // / (PDI+MDI) is 1, hence the ADX of 100 below.
  EXPECT_DOUBLE_EQ(mdi[1], 0.0);
  EXPECT_DOUBLE_EQ(adx[1], 100.0);
  EXPECT_TRUE(std::isnan(adxr[1]));
  // ADXR needs the ADX of M bars earlier, so with N = M = 1 it starts at bar 2. That bar also
  // moves only upward: (100 + 100) / 2.
  EXPECT_DOUBLE_EQ(adxr[2], 100.0);
}

TEST_F(formula_module_fixture, bad_arguments_answer_zero_and_write_nothing) {
  // No call below may touch this marker value; the loop at the end checks all of them at once.
  std::vector<double> out(bars.size(), 7.0);
  EXPECT_EQ(formula->moving_average(nullptr, 4, 2, out.data()), 0);
  EXPECT_EQ(formula->moving_average(bars.data(), 4, 2, nullptr), 0);
  EXPECT_EQ(formula->moving_average(bars.data(), 0, 2, out.data()), 0);
  EXPECT_EQ(formula->rsi(bars.data(), 4, 0, out.data()), 0);
  EXPECT_EQ(formula->boll(bars.data(), 4, 1, 2, out.data(), out.data(), out.data()), 0);
  EXPECT_EQ(formula->obv(bars.data(), 4, nullptr), 0);
  EXPECT_EQ(formula->dmi(bars.data(), 4, DMI_N, 0, out.data(), out.data(), out.data(), out.data()), 0);
  // One null among the four outputs is enough to refuse the whole call, including the three that
  // could be written.
  EXPECT_EQ(formula->dmi(bars.data(), 4, DMI_N, DMI_M, out.data(), out.data(), nullptr, out.data()), 0);
  EXPECT_EQ(formula->williams_r(bars.data(), 4, 0, out.data()), 0);
  EXPECT_EQ(formula->cci(nullptr, 4, CCI_PERIOD, out.data()), 0);
  EXPECT_EQ(formula->bias(bars.data(), -1, 6, out.data()), 0);
  EXPECT_EQ(formula->sar(bars.data(), 4, 0.3, SAR_LIMIT, out.data()), 0);
  for (double v : out) EXPECT_EQ(v, 7.0);
  EXPECT_EQ(formula->on_message(MSG_START, 0), 0);
}

}  // namespace
