// The formula module's operation table (module 4): indicators over an
// array of chart bars (database/chart_bar.h) in time order.
//
// Every operation reads `count` bars and writes `count` doubles into each
// output array the caller owns (one distinct array per output); a value
// that is not defined yet (the first bars of a moving average) is NaN.
// Prices are in yuan, volumes in shares. The definitions, the bar each
// line starts at and the values taken where nothing moved are those of
// formula/indicators.h. An operation answers `count` on success and 0 for
// a null array, a count below 1 or a parameter outside its range
// (formula/indicator_parameters.h; then nothing is written). Safe from
// any thread: the module keeps no state.
//
// Slots are only ever appended: a caller built against an older table
// keeps working.
#pragma once

#include <cstdint>

#include "formula/indicator_parameters.h"
#include "module_api/module_api.h"

struct chart_bar;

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
  // slot 9: OBV, in shares.
  virtual int obv(const chart_bar* bars, int count, double* out) = 0;
  // slot 10: DMI: PDI, MDI, ADX and ADXR, N bars summed, ADX over M.
  virtual int dmi(const chart_bar* bars, int count, int n, int m, double* pdi, double* mdi, double* adx,
                  double* adxr) = 0;
  // slot 11: WR (Williams %R) over `period` bars; 0 at the top of the range.
  virtual int williams_r(const chart_bar* bars, int count, int period, double* out) = 0;
  // slot 12: CCI over `period` bars.
  virtual int cci(const chart_bar* bars, int count, int period, double* out) = 0;
  // slot 13: BIAS of the close from its MA, in percent.
  virtual int bias(const chart_bar* bars, int count, int period, double* out) = 0;
  // slot 14: SAR with acceleration `step` up to `limit` (0.02 and 0.2 usually).
  virtual int sar(const chart_bar* bars, int count, double step, double limit, double* out) = 0;
};
