#include "formula/indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace indicators {

namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
constexpr double neutral = 50.0;

bool fits(std::span<const double> x, std::span<double> out) { return out.size() == x.size(); }

}  // namespace

bool moving_average(std::span<const double> x, int period, std::span<double> out) {
  if (period < 1 || !fits(x, out)) return false;
  // Each window summed anew: no drift from a running sum, and a chart holds
  // a few thousand bars at most.
  const std::size_t n = std::size_t(period);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i + 1 < n) {
      out[i] = undefined;
      continue;
    }
    double sum = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) sum += x[k];
    out[i] = sum / double(period);
  }
  return true;
}

bool exponential_average(std::span<const double> x, int period, std::span<double> out) {
  if (period < 1 || !fits(x, out)) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    out[i] = i == 0 ? x[0] : (2 * x[i] + double(period - 1) * out[i - 1]) / double(period + 1);
  return true;
}

bool macd(std::span<const double> close, int fast, int slow, int signal, std::span<double> dif,
          std::span<double> dea, std::span<double> histogram) {
  if (fast < 1 || slow < 1 || signal < 1 || !fits(close, dif) || !fits(close, dea) || !fits(close, histogram))
    return false;
  std::vector<double> f(close.size()), s(close.size());
  exponential_average(close, fast, f);
  exponential_average(close, slow, s);
  for (std::size_t i = 0; i < close.size(); ++i) dif[i] = f[i] - s[i];
  exponential_average(dif, signal, dea);
  for (std::size_t i = 0; i < close.size(); ++i) histogram[i] = 2 * (dif[i] - dea[i]);
  return true;
}

bool kdj(std::span<const double> high, std::span<const double> low, std::span<const double> close, int n, int m1,
         int m2, std::span<double> k, std::span<double> d, std::span<double> j) {
  if (n < 1 || m1 < 1 || m2 < 1 || high.size() != close.size() || low.size() != close.size() || !fits(close, k) ||
      !fits(close, d) || !fits(close, j))
    return false;
  double k_prev = neutral;
  double d_prev = neutral;
  for (std::size_t i = 0; i < close.size(); ++i) {
    const std::size_t first = i + 1 >= std::size_t(n) ? i + 1 - std::size_t(n) : 0;
    double highest = high[first];
    double lowest = low[first];
    for (std::size_t p = first; p <= i; ++p) {
      highest = std::max(highest, high[p]);
      lowest = std::min(lowest, low[p]);
    }
    const double range = highest - lowest;
    const double rsv = range > 0 ? (close[i] - lowest) / range * 100 : neutral;
    k[i] = (double(m1 - 1) * k_prev + rsv) / double(m1);
    d[i] = (double(m2 - 1) * d_prev + k[i]) / double(m2);
    j[i] = 3 * k[i] - 2 * d[i];
    k_prev = k[i];
    d_prev = d[i];
  }
  return true;
}

bool rsi(std::span<const double> close, int period, std::span<double> out) {
  if (period < 1 || !fits(close, out)) return false;
  double up = 0;
  double all = 0;
  for (std::size_t i = 0; i < close.size(); ++i) {
    if (i == 0) {
      out[i] = undefined;
      continue;
    }
    const double change = close[i] - close[i - 1];
    const double gain = std::max(change, 0.0);
    const double move = std::fabs(change);
    if (i == 1) {
      up = gain;
      all = move;
    } else {
      up = (gain + double(period - 1) * up) / double(period);
      all = (move + double(period - 1) * all) / double(period);
    }
    out[i] = all > 0 ? up / all * 100 : neutral;
  }
  return true;
}

bool boll(std::span<const double> close, int period, double width, std::span<double> mid, std::span<double> upper,
          std::span<double> lower) {
  if (period < 2 || !fits(close, mid) || !fits(close, upper) || !fits(close, lower)) return false;
  moving_average(close, period, mid);
  for (std::size_t i = 0; i < close.size(); ++i) {
    if (std::isnan(mid[i])) {
      upper[i] = lower[i] = undefined;
      continue;
    }
    double squares = 0;
    for (std::size_t p = i + 1 - std::size_t(period); p <= i; ++p) squares += (close[p] - mid[i]) * (close[p] - mid[i]);
    const double deviation = std::sqrt(squares / double(period - 1));
    upper[i] = mid[i] + width * deviation;
    lower[i] = mid[i] - width * deviation;
  }
  return true;
}

}  // namespace indicators
