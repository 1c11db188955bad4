// indicator_parameters: the settable parameters of every indicator the
// formula module offers, with the usual defaults of the Chinese chart
// software, and the smallest value each operation accepts.
//
// A front end keeps one record per user (or per chart), lets the user
// change it, checks it with parameters_valid before it stores it, and
// passes its fields to the slots of formula_interface.h. The module
// itself keeps no parameters.
#pragma once

#include <cmath>

// The usual parameters, named as the chart software names its indicators.
inline constexpr int MACD_FAST = 12, MACD_SLOW = 26, MACD_SIGNAL = 9;
inline constexpr int KDJ_N = 9, KDJ_M1 = 3, KDJ_M2 = 3;
inline constexpr int RSI_PERIODS[] = {6, 12, 24};
inline constexpr int BOLL_PERIOD = 20;
inline constexpr double BOLL_WIDTH = 2.0;
inline constexpr int DMI_N = 14, DMI_M = 6;
inline constexpr int WR_PERIODS[] = {10, 6};
inline constexpr int CCI_PERIOD = 14;
inline constexpr int BIAS_PERIODS[] = {6, 12, 24};
inline constexpr double SAR_STEP = 0.02, SAR_LIMIT = 0.2;

// Smallest accepted values. Every period counts bars and is at least 1,
// except that BOLL needs two closes for a sample deviation. SAR's step
// and limit are acceleration factors: 0 < step <= limit <= 1 (a factor
// above 1 would put the stop beyond the extreme it runs after).
inline constexpr int MIN_INDICATOR_PERIOD = 1;
inline constexpr int MIN_BOLL_PERIOD = 2;
inline constexpr double MAX_SAR_LIMIT = 1.0;

struct indicator_parameters {
  int ma_periods[4] = {5, 10, 20, 60};
  int ema_periods[2] = {12, 50};
  int macd_fast = MACD_FAST, macd_slow = MACD_SLOW, macd_signal = MACD_SIGNAL;
  int kdj_n = KDJ_N, kdj_m1 = KDJ_M1, kdj_m2 = KDJ_M2;
  int rsi_periods[3] = {RSI_PERIODS[0], RSI_PERIODS[1], RSI_PERIODS[2]};
  int boll_period = BOLL_PERIOD;
  double boll_width = BOLL_WIDTH;
  int volume_ma_periods[2] = {5, 10};
  int dmi_n = DMI_N, dmi_m = DMI_M;
  int wr_periods[2] = {WR_PERIODS[0], WR_PERIODS[1]};
  int cci_period = CCI_PERIOD;
  int bias_periods[3] = {BIAS_PERIODS[0], BIAS_PERIODS[1], BIAS_PERIODS[2]};
  double sar_step = SAR_STEP, sar_limit = SAR_LIMIT;
};

inline bool sar_factors_valid(double step, double limit) {
  return std::isfinite(step) && std::isfinite(limit) && step > 0 && step <= limit && limit <= MAX_SAR_LIMIT;
}

// True when every field is one the operations accept and the BOLL width is
// a positive finite number of deviations (the operation itself draws any
// width it is given; a setting of 0 or less makes no bands).
inline bool parameters_valid(const indicator_parameters& p) {
  auto periods = [](const auto& list) {
    for (int v : list)
      if (v < MIN_INDICATOR_PERIOD) return false;
    return true;
  };
  return periods(p.ma_periods) && periods(p.ema_periods) && p.macd_fast >= MIN_INDICATOR_PERIOD &&
         p.macd_slow >= MIN_INDICATOR_PERIOD && p.macd_signal >= MIN_INDICATOR_PERIOD &&
         p.kdj_n >= MIN_INDICATOR_PERIOD && p.kdj_m1 >= MIN_INDICATOR_PERIOD && p.kdj_m2 >= MIN_INDICATOR_PERIOD &&
         periods(p.rsi_periods) && p.boll_period >= MIN_BOLL_PERIOD && std::isfinite(p.boll_width) &&
         p.boll_width > 0 && periods(p.volume_ma_periods) && p.dmi_n >= MIN_INDICATOR_PERIOD &&
         p.dmi_m >= MIN_INDICATOR_PERIOD && periods(p.wr_periods) && p.cci_period >= MIN_INDICATOR_PERIOD &&
         periods(p.bias_periods) && sar_factors_valid(p.sar_step, p.sar_limit);
}
