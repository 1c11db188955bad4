// The formula module's operation table (module 4): indicators over an
// array of chart bars (database/chart_bar.h) in time order.
//
// Every operation reads `count` bars and writes `count` doubles into each
// output array the caller owns; a value that is not defined yet (the first
// bars of a moving average) is NaN. Prices are in yuan, volumes in shares.
// The definitions are those of formula/indicators.h. An operation answers
// `count` on success and 0 for a null array, a count below 1 or a period
// below its minimum (then nothing is written). Safe from any thread: the
// module keeps no state.
#pragma once

#include <cstdint>

#include "module_api/module_api.h"

struct chart_bar;

// The usual parameters.
inline constexpr int MACD_FAST = 12, MACD_SLOW = 26, MACD_SIGNAL = 9;
inline constexpr int KDJ_N = 9, KDJ_M1 = 3, KDJ_M2 = 3;
inline constexpr int RSI_PERIODS[] = {6, 12, 24};
inline constexpr int BOLL_PERIOD = 20;
inline constexpr double BOLL_WIDTH = 2.0;

class formula_interface : public super_interface {
 public:
  // slot 0: destructor; slot 1: on_message (ignores every code).
  // slot 2: MA of the closes.
  virtual int moving_average(const chart_bar* bars, int count, int period, double* out) = 0;
  // slot 3: EMA of the closes.
  virtual int exponential_average(const chart_bar* bars, int count, int period, double* out) = 0;
  // slot 4: MACD: DIF, DEA and the MACD bar (2 x (DIF - DEA)).
  virtual int macd(const chart_bar* bars, int count, int fast, int slow, int signal, double* dif, double* dea,
                   double* histogram) = 0;
  // slot 5: KDJ from highs, lows and closes.
  virtual int kdj(const chart_bar* bars, int count, int n, int m1, int m2, double* k, double* d, double* j) = 0;
  // slot 6: RSI of the closes.
  virtual int rsi(const chart_bar* bars, int count, int period, double* out) = 0;
  // slot 7: Bollinger bands of the closes, `width` standard deviations wide.
  virtual int boll(const chart_bar* bars, int count, int period, double width, double* mid, double* upper,
                   double* lower) = 0;
  // slot 8: MA of the volumes.
  virtual int volume_average(const chart_bar* bars, int count, int period, double* out) = 0;
};
