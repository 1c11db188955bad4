/*
 * Computes technical indicators over plain series of doubles, giving one output value per bar.
 * Each public function checks its parameters and the equal length of all spans first, and returns
 * false before writing anything if a check fails. NaN marks a value that is not defined yet, and
 * ordinary arithmetic carries it from one stage into the next. Shared helpers do the windowing and
 * smoothing, and some functions feed a finished output span into the next stage, so outputs must
 * not overlap each other or the inputs. No state survives a call.
 */
#include "formula/indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "formula/indicator_parameters.h"

namespace indicators {

namespace {

// NaN compares unequal even to itself, so tests for it must use std::isnan and not ==.
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
// The value KDJ's raw position, RSI and WR take for 0 / 0: the middle of their 0 to 100 scale when
// prices did not move.
constexpr double neutral = 50.0;

using series = std::vector<double>;

// Equal lengths are what allow the loops to index every span with the same i without further
// bounds checks.
bool fits(std::span<const double> x, std::span<double> out) { return out.size() == x.size(); }
bool fits(std::span<const double> x, std::span<const double> other) { return other.size() == x.size(); }

// The index where a window of `period` values ending at `i` begins, or
// false while fewer than `period` values exist. Periods are at least 1.
bool window_start(std::size_t i, int period, std::size_t* first) {
  const std::size_t n = std::size_t(period);
  // Compares i + 1 with n because the unsigned i + 1 - n would wrap round for early bars. With
  // period 3, i = 1 is refused, while i = 4 gives first = 2, the window 2, 3, 4.
  if (i + 1 < n) return false;
  *first = i + 1 - n;
  return true;
}

// Each window summed anew: no drift from a running sum, a NaN inside a
// window makes its sum NaN, and a chart holds a few thousand bars at most.
void window_sum(std::span<const double> x, int period, std::span<double> out) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::size_t first = 0;
    if (!window_start(i, period, &first)) {
      out[i] = undefined;
      continue;
    }
    double sum = 0;
    // Once a NaN has left the window the sums are numbers again. DMI relies on this: its series
    // are NaN at bar 0, so with n = 14 the first defined sum is at bar 14.
    for (std::size_t k = first; k <= i; ++k) sum += x[k];
    out[i] = sum;
  }
}

// The end iterator is exclusive, hence the + 1 that takes in bar i. The input must hold numbers
// only, since comparisons with NaN are false and the maximum would not reliably show it.
void highest(std::span<const double> x, int period, std::span<double> out) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::size_t first = 0;
    out[i] = window_start(i, period, &first)
                 ? *std::max_element(x.begin() + std::ptrdiff_t(first), x.begin() + std::ptrdiff_t(i) + 1)
                 : undefined;
  }
}

// Undefined on exactly the same bars as highest() with the same period, so callers test only one
// of the two results.
void lowest(std::span<const double> x, int period, std::span<double> out) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::size_t first = 0;
    out[i] = window_start(i, period, &first)
                 ? *std::min_element(x.begin() + std::ptrdiff_t(first), x.begin() + std::ptrdiff_t(i) + 1)
                 : undefined;
  }
}

// SMA(X,N,1) of the chart software: NaN up to the first defined X, which
// it starts from.
void smoothed_average(std::span<const double> x, int period, std::span<double> out) {
  bool started = false;
  const double n = double(period);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!started && std::isnan(x[i])) {
      out[i] = undefined;
      continue;
    }
    // The new value weighs 1/n and the previous average (n - 1)/n: with n = 3, 50 followed by 80
    // gives (80 + 2 * 50) / 3 = 60. A NaN arriving after the start would stay in every later
    // value.
    out[i] = started ? (x[i] + (n - 1) * out[i - 1]) / n : x[i];
    started = true;
  }
}

// 100 x part / whole, `when_flat` for 0 / 0.
double percent(double part, double whole, double when_flat) {
  // Only 0 / 0 is replaced. A NaN argument fails the comparison and comes out of the division as
  // NaN, which keeps undefined bars undefined.
  if (whole == 0 && part == 0) return when_flat;
  return part / whole * 100;
}

}  // namespace

bool moving_average(std::span<const double> x, int period, std::span<double> out) {
  if (period < MIN_INDICATOR_PERIOD || !fits(x, out)) return false;
  window_sum(x, period, out);
  // NaN divided by the period is still NaN, so the first period - 1 values stay undefined.
  for (double& v : out) v /= double(period);
  return true;
}

bool exponential_average(std::span<const double> x, int period, std::span<double> out) {
  if (period < MIN_INDICATOR_PERIOD || !fits(x, out)) return false;
  // In double throughout: period + 1 must not overflow int.
  const double n = double(period);
  bool started = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!started && std::isnan(x[i])) {
      out[i] = undefined;
      continue;
    }
    // With n = 3, 10 followed by 20 gives (2 * 20 + 2 * 10) / 4 = 15. The first defined value is
    // taken as it is, so there is no run of NaN to warm up as in moving_average.
    out[i] = started ? (2 * x[i] + (n - 1) * out[i - 1]) / (n + 1) : x[i];
    started = true;
  }
  return true;
}

// Both averages start from the first close, so all three lines are 0 at bar 0. Nothing requires
// fast to be below slow; swapping them only flips the signs.
bool macd(std::span<const double> close, int fast, int slow, int signal, std::span<double> dif, std::span<double> dea,
          std::span<double> histogram) {
  if (fast < MIN_INDICATOR_PERIOD || slow < MIN_INDICATOR_PERIOD || signal < MIN_INDICATOR_PERIOD ||
      !fits(close, dif) || !fits(close, dea) || !fits(close, histogram))
    return false;
  series f(close.size()), s(close.size());
  exponential_average(close, fast, f);
  exponential_average(close, slow, s);
  for (std::size_t i = 0; i < close.size(); ++i) dif[i] = f[i] - s[i];
  // The whole of dif must be filled by now, because dea is smoothed from it.
  exponential_average(dif, signal, dea);
  for (std::size_t i = 0; i < close.size(); ++i) histogram[i] = 2 * (dif[i] - dea[i]);
  return true;
}

bool kdj(std::span<const double> high, std::span<const double> low, std::span<const double> close, int n, int m1,
         int m2, std::span<double> k, std::span<double> d, std::span<double> j) {
  if (n < MIN_INDICATOR_PERIOD || m1 < MIN_INDICATOR_PERIOD || m2 < MIN_INDICATOR_PERIOD || !fits(close, high) ||
      !fits(close, low) || !fits(close, k) || !fits(close, d) || !fits(close, j))
    return false;
  const std::size_t size = close.size();
  series hhv(size), llv(size), rsv(size);
  highest(high, n, hhv);
  lowest(low, n, llv);
  // Places the close within the range of the last n bars: low 10, high 20 and close 15 give 50.
  for (std::size_t i = 0; i < size; ++i)
    rsv[i] = std::isnan(hhv[i]) ? undefined : percent(close[i] - llv[i], hhv[i] - llv[i], neutral);
  // k starts from the first defined rsv itself, not from a fixed seed, and d then starts from that
  // same k.
  smoothed_average(rsv, m1, k);
  smoothed_average(k, m2, d);
  // j can leave the 0 to 100 scale: k = 90 and d = 70 give 130.
  for (std::size_t i = 0; i < size; ++i) j[i] = 3 * k[i] - 2 * d[i];
  return true;
}

bool rsi(std::span<const double> close, int period, std::span<double> out) {
  if (period < MIN_INDICATOR_PERIOD || !fits(close, out)) return false;
  const std::size_t size = close.size();
  // Filled with NaN so that bar 0, which the loop below skips, stays undefined and the smoothing
  // starts at bar 1.
  series gain(size, undefined), move(size, undefined);
  for (std::size_t i = 1; i < size; ++i) {
    const double change = close[i] - close[i - 1];
    // A fall counts as 0 in gain but with its full size in move. Changes of +2 and then -1 with
    // period 2 smooth to 1 and 1.5, an RSI of about 66.7.
    gain[i] = std::max(change, 0.0);
    move[i] = std::fabs(change);
  }
  series up(size), all(size);
  smoothed_average(gain, period, up);
  smoothed_average(move, period, all);
  // Both averages are NaN at bar 0, where no change exists yet.
  for (std::size_t i = 0; i < size; ++i) out[i] = percent(up[i], all[i], neutral);
  return true;
}

bool boll(std::span<const double> close, int period, double width, std::span<double> mid, std::span<double> upper,
          std::span<double> lower) {
  // A period of 1 is refused because the deviation divides by period - 1.
  if (period < MIN_BOLL_PERIOD || !fits(close, mid) || !fits(close, upper) || !fits(close, lower)) return false;
  moving_average(close, period, mid);
  for (std::size_t i = 0; i < close.size(); ++i) {
    // Besides marking the bars undefined, this skip keeps the start index i + 1 - period below
    // from wrapping under zero.
    if (std::isnan(mid[i])) {
      upper[i] = lower[i] = undefined;
      continue;
    }
    double squares = 0;
    for (std::size_t p = i + 1 - std::size_t(period); p <= i; ++p) squares += (close[p] - mid[i]) * (close[p] - mid[i]);
    // Closes 1, 2, 3 have mean 2 and squares 2, so the deviation is sqrt(2 / 2) = 1 and a width of
    // 2 puts the bands at 4 and 0.
    const double deviation = std::sqrt(squares / double(period - 1));
    upper[i] = mid[i] + width * deviation;
    lower[i] = mid[i] - width * deviation;
  }
  return true;
}

bool obv(std::span<const double> close, std::span<const double> volume, std::span<double> out) {
  if (!fits(close, volume) || !fits(close, out)) return false;
  double total = 0;
  for (std::size_t i = 0; i < close.size(); ++i) {
    if (i == 0) {
      out[i] = undefined;
      continue;
    }
    if (close[i] > close[i - 1])
      total += volume[i];
    else if (close[i] < close[i - 1])
      total -= volume[i];
    // An unchanged close repeats the total. Closes 10, 11, 11, 9 with volumes 5, 7, 3, 4 give NaN,
    // 7, 7, 3; the first volume is never counted.
    out[i] = total;
  }
  return true;
}

bool dmi(std::span<const double> high, std::span<const double> low, std::span<const double> close, int n, int m,
         std::span<double> pdi, std::span<double> mdi, std::span<double> adx, std::span<double> adxr) {
  if (n < MIN_INDICATOR_PERIOD || m < MIN_INDICATOR_PERIOD || !fits(close, high) || !fits(close, low) ||
      !fits(close, pdi) || !fits(close, mdi) || !fits(close, adx) || !fits(close, adxr))
    return false;
  const std::size_t size = close.size();
  series tr(size, undefined), plus(size, undefined), minus(size, undefined);
  for (std::size_t i = 1; i < size; ++i) {
    // Including the previous close makes a gap between two bars count as range.
    tr[i] = std::max({high[i] - low[i], std::fabs(high[i] - close[i - 1]), std::fabs(close[i - 1] - low[i])});
    const double hd = high[i] - high[i - 1];
    const double ld = low[i - 1] - low[i];
    // At most one of plus and minus is above zero per bar: a high up by 3 with a low down by 1
    // gives 3 and 0. Equal moves count for neither.
    plus[i] = hd > 0 && hd > ld ? hd : 0;
    minus[i] = ld > 0 && ld > hd ? ld : 0;
  }
  series tr_sum(size), plus_sum(size), minus_sum(size), dx(size);
  window_sum(tr, n, tr_sum);
  window_sum(plus, n, plus_sum);
  window_sum(minus, n, minus_sum);
  for (std::size_t i = 0; i < size; ++i) {
    // A directional movement never exceeds the true range, so a zero
    // range sum has zero movement sums: no direction either way.
    pdi[i] = percent(plus_sum[i], tr_sum[i], 0);
    mdi[i] = percent(minus_sum[i], tr_sum[i], 0);
    // pdi 30 and mdi 10 give 20 / 40, so 50.
    dx[i] = percent(std::fabs(pdi[i] - mdi[i]), pdi[i] + mdi[i], 0);
  }
  // The undefined stretches add up: with n = 14 and m = 6, dx starts at bar 14, adx at bar 19 and
  // adxr at bar 25.
  moving_average(dx, m, adx);
  for (std::size_t i = 0; i < size; ++i)
    adxr[i] = i >= std::size_t(m) ? (adx[i] + adx[i - std::size_t(m)]) / 2 : undefined;
  return true;
}

bool williams_r(std::span<const double> high, std::span<const double> low, std::span<const double> close, int period,
                std::span<double> out) {
  if (period < MIN_INDICATOR_PERIOD || !fits(close, high) || !fits(close, low) || !fits(close, out)) return false;
  const std::size_t size = close.size();
  series hhv(size), llv(size);
  highest(high, period, hhv);
  lowest(low, period, llv);
  // Measures down from the top of the range: high 20, low 10 and close 18 give 20, and a close at
  // the low gives 100.
  for (std::size_t i = 0; i < size; ++i)
    out[i] = std::isnan(hhv[i]) ? undefined : percent(hhv[i] - close[i], hhv[i] - llv[i], neutral);
  return true;
}

bool cci(std::span<const double> high, std::span<const double> low, std::span<const double> close, int period,
         std::span<double> out) {
  if (period < MIN_INDICATOR_PERIOD || !fits(close, high) || !fits(close, low) || !fits(close, out)) return false;
  const std::size_t size = close.size();
  series typical(size), mean(size);
  for (std::size_t i = 0; i < size; ++i) typical[i] = (high[i] + low[i] + close[i]) / 3;
  moving_average(typical, period, mean);
  for (std::size_t i = 0; i < size; ++i) {
    std::size_t first = 0;
    if (!window_start(i, period, &first)) {
      out[i] = undefined;
      continue;
    }
    double deviations = 0;
    // Every bar of the window is measured against the mean at bar i, not against its own. Typical
    // prices 1, 2, 3 give an average deviation of 2/3 and so a CCI of 1 / (0.015 * 2/3) = 100.
    for (std::size_t p = first; p <= i; ++p) deviations += std::fabs(typical[p] - mean[i]);
    const double average_deviation = deviations / double(period);
    // All typical prices of the window equal: the price sits on its mean.
    out[i] = average_deviation > 0 ? (typical[i] - mean[i]) / (0.015 * average_deviation) : 0;
  }
  return true;
}

bool bias(std::span<const double> close, int period, std::span<double> out) {
  if (period < MIN_INDICATOR_PERIOD || !fits(close, out)) return false;
  series mean(close.size());
  moving_average(close, period, mean);
  // A close of 11 over a mean of 10 gives 10. An undefined mean passes the test against 0, and the
  // formula then yields NaN as well.
  for (std::size_t i = 0; i < close.size(); ++i)
    out[i] = mean[i] != 0 ? (close[i] - mean[i]) / mean[i] * 100 : undefined;
  return true;
}

bool sar(std::span<const double> high, std::span<const double> low, std::span<const double> close, double step,
         double limit, std::span<double> out) {
  if (!sar_factors_valid(step, limit) || !fits(close, high) || !fits(close, low) || !fits(close, out)) return false;
  constexpr std::size_t start_bars = 4;
  const std::size_t size = close.size();
  std::fill(out.begin(), out.end(), undefined);
  // Too few bars is no error: the answer is true and every value stays NaN.
  if (size < start_bars) return true;
  const std::size_t first = start_bars - 1;
  // The first four bars only choose the direction and the starting stop; an unchanged close counts
  // as rising.
  bool rising = close[first] >= close[0];
  const double start_high = *std::max_element(high.begin(), high.begin() + std::ptrdiff_t(start_bars));
  const double start_low = *std::min_element(low.begin(), low.begin() + std::ptrdiff_t(start_bars));
  double stop = rising ? start_low : start_high;
  double extreme = rising ? start_high : start_low;
  double factor = step;
  out[first] = stop;
  for (std::size_t i = first + 1; i < size; ++i) {
    // Moves the stop part of the way to the extreme: from 10 towards 12 with factor 0.02 it
    // becomes 10.04.
    stop += factor * (extreme - stop);
    if (rising) {
      // Holds a rising stop at or below the two previous lows. The loop starts at bar 4, so i - 2
      // always exists.
      stop = std::min({stop, low[i - 1], low[i - 2]});
      if (low[i] < stop) {
        rising = false;
        // On a reversal the stop jumps to the highest price of the ended rise, or to this bar's
        // high if that is greater, and the acceleration starts over.
        stop = std::max(extreme, high[i]);
        extreme = low[i];
        factor = step;
      } else if (high[i] > extreme) {
        extreme = high[i];
        // The factor grows only when the trend reaches a new extreme, and never past limit.
        factor = std::min(factor + step, limit);
      }
    } else {
      // The falling case mirrors the rising one, with the stop held at or above the two previous
      // highs.
      stop = std::max({stop, high[i - 1], high[i - 2]});
      if (high[i] > stop) {
        rising = true;
        stop = std::min(extreme, low[i]);
        extreme = high[i];
        factor = step;
      } else if (low[i] < extreme) {
        extreme = low[i];
        factor = std::min(factor + step, limit);
      }
    }
    // Stored after the reversal test, so a bar that turns the trend already shows the stop on its
    // new side.
    out[i] = stop;
  }
  return true;
}

}  // namespace indicators
