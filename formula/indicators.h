// indicators: the chart indicators over series of bar values, as the
// common Chinese chart software defines them. Every function fills `out`
// (as long as the input) and leaves NaN where a value is not defined yet.
//
//   MA(N)       mean of the last N values; from index N-1 on.
//   EMA(N)      EMA[0] = X[0]; EMA[i] = (2 X[i] + (N-1) EMA[i-1]) / (N+1).
//   MACD(F,S,M) DIF = EMA(C,F) - EMA(C,S); DEA = EMA(DIF,M);
//               MACD = 2 (DIF - DEA); all from index 0.
//   KDJ(N,M1,M2) RSV = (C - LLV(L,N)) / (HHV(H,N) - LLV(L,N)) x 100 over the
//               last N bars (fewer at the start); 50 when the range is 0;
//               K = ((M1-1) K' + RSV) / M1 and D = ((M2-1) D' + K) / M2 with
//               50 before the first bar; J = 3K - 2D; from index 0.
//   RSI(N)      with d = C - previous C: SMA(max(d,0),N) / SMA(|d|,N) x 100,
//               where SMA starts at its first value and goes on as
//               (x + (N-1) SMA') / N; 50 while nothing moved; from index 1.
//   BOLL(N,W)   MID = MA(C,N); UPPER/LOWER = MID +/- W x the sample standard
//               deviation of the last N closes (divisor N-1); N >= 2.
//
// Each answers false (and writes nothing) for a period below its minimum
// (1, or 2 for BOLL) or outputs of the wrong length.
#pragma once

#include <span>

namespace indicators {

bool moving_average(std::span<const double> x, int period, std::span<double> out);
bool exponential_average(std::span<const double> x, int period, std::span<double> out);
bool macd(std::span<const double> close, int fast, int slow, int signal, std::span<double> dif,
          std::span<double> dea, std::span<double> histogram);
bool kdj(std::span<const double> high, std::span<const double> low, std::span<const double> close, int n, int m1,
         int m2, std::span<double> k, std::span<double> d, std::span<double> j);
bool rsi(std::span<const double> close, int period, std::span<double> out);
bool boll(std::span<const double> close, int period, double width, std::span<double> mid, std::span<double> upper,
          std::span<double> lower);

}  // namespace indicators
