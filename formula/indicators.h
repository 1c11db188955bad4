// indicators: the chart indicators over series of bar values, as the
// Chinese chart software defines them. Every function fills its outputs
// (each as long as the input) and leaves NaN where a value is not defined
// yet. C, H, L, V are the closes, highs, lows and volumes; i counts bars
// from 0; the building blocks are
//
//   REF(X,1)    the previous value; not defined at i = 0, so every
//               difference of bars (dC = C - REF(C,1), TR, DM) starts at 1.
//   MA(X,N)     mean of the last N values; defined once N values are.
//   SUM(X,N)    sum of the last N values; defined once N values are.
//   HHV, LLV    highest and lowest of the last N values; from i = N-1.
//   EMA(X,N)    = (2 X + (N-1) EMA') / (N+1), starting at the first
//               defined X (EMA = X there).
//   SMA(X,N,M)  = (M X + (N-M) SMA') / N, starting at the first defined X.
//
// Where a formula divides zero by zero (nothing moved over its window)
// the value is the neutral one given below, not NaN, so that a flat
// stretch in the middle of a chart (a suspension, a limit-up run) does not
// break the line or the averages built on it.
//
//   MA(N)        MA(C,N).                                 From i = N-1.
//   EMA(N)       EMA(C,N).                                From i = 0.
//   MACD(F,S,M)  DIF = EMA(C,F) - EMA(C,S); DEA = EMA(DIF,M);
//                MACD bar = 2 x (DIF - DEA).              From i = 0.
//   KDJ(N,M1,M2) RSV = (C - LLV(L,N)) / (HHV(H,N) - LLV(L,N)) x 100
//                (50 when the range is 0); K = SMA(RSV,M1,1);
//                D = SMA(K,M2,1); J = 3K - 2D.            From i = N-1.
//   RSI(N)       SMA(max(dC,0),N,1) / SMA(|dC|,N,1) x 100 (50 while
//                nothing has moved).                      From i = 1.
//   BOLL(N,W)    MID = MA(C,N); UPPER/LOWER = MID +/- W x the sample
//                standard deviation of the last N closes (divisor N-1);
//                N >= 2.                                  From i = N-1.
//   OBV          SUM of V where dC > 0, -V where dC < 0, 0 where dC = 0,
//                over all bars so far.                    From i = 1.
//   DMI(N,M)     TR = max(H-L, |H-REF(C,1)|, |REF(C,1)-L|);
//                HD = H - REF(H,1), LD = REF(L,1) - L;
//                +DM = HD if HD > 0 and HD > LD, else 0;
//                -DM = LD if LD > 0 and LD > HD, else 0;
//                PDI = SUM(+DM,N) / SUM(TR,N) x 100, MDI likewise with
//                -DM (both 0 when SUM(TR,N) is 0).        From i = N.
//                ADX = MA(|PDI-MDI| / (PDI+MDI) x 100, M) (the ratio 0
//                when PDI+MDI is 0);                      From i = N+M-1.
//                ADXR = (ADX + REF(ADX,M)) / 2.           From i = N+2M-1.
//   WR(N)        100 x (HHV(H,N) - C) / (HHV(H,N) - LLV(L,N)) (50 when
//                the range is 0).                         From i = N-1.
//   CCI(N)       TP = (H+L+C)/3; (TP - MA(TP,N)) / (0.015 x AVEDEV(TP,N)),
//                AVEDEV the mean absolute deviation of the last N TP from
//                their mean (0 when that is 0).           From i = N-1.
//   BIAS(N)      (C - MA(C,N)) / MA(C,N) x 100 (NaN where the mean is 0).
//                                                         From i = N-1.
//   SAR(S,A)     Parabolic stop and reverse with step S and limit A
//                (0 < S <= A <= 1). It starts at bar 3 from the extreme of
//                the first 4 bars: rising when C[3] >= C[0], with SAR =
//                LLV(L,4) and the extreme point EP = HHV(H,4); falling
//                otherwise, with SAR = HHV(H,4) and EP = LLV(L,4); the
//                factor AF = S. Each next bar: SAR = SAR' + AF' (EP' - SAR'),
//                while rising no higher than the two previous lows (while
//                falling no lower than the two previous highs). If the bar's
//                low goes below it (rising) or its high above it (falling),
//                the trend turns: SAR = EP', moved out to the bar's own
//                high (now falling) or low (now rising) where the bar
//                reaches beyond EP'; EP = the bar's low or high; AF = S.
//                Otherwise a new high (rising) or low (falling) beyond EP'
//                becomes EP and AF grows by S up to A.    From i = 3.
//
// Each answers false (and writes nothing) for a parameter outside its
// range (formula/indicator_parameters.h) or outputs of the wrong length.
// Periods may be as large as int allows; a period longer than the series
// leaves the windowed lines (MA, KDJ, BOLL, DMI, WR, CCI, BIAS) NaN
// throughout.
#pragma once

#include <span>

namespace indicators {

bool moving_average(std::span<const double> x, int period, std::span<double> out);
bool exponential_average(std::span<const double> x, int period, std::span<double> out);
bool macd(std::span<const double> close, int fast, int slow, int signal, std::span<double> dif, std::span<double> dea,
          std::span<double> histogram);
bool kdj(std::span<const double> high, std::span<const double> low, std::span<const double> close, int n, int m1,
         int m2, std::span<double> k, std::span<double> d, std::span<double> j);
bool rsi(std::span<const double> close, int period, std::span<double> out);
bool boll(std::span<const double> close, int period, double width, std::span<double> mid, std::span<double> upper,
          std::span<double> lower);
bool obv(std::span<const double> close, std::span<const double> volume, std::span<double> out);
bool dmi(std::span<const double> high, std::span<const double> low, std::span<const double> close, int n, int m,
         std::span<double> pdi, std::span<double> mdi, std::span<double> adx, std::span<double> adxr);
bool williams_r(std::span<const double> high, std::span<const double> low, std::span<const double> close, int period,
                std::span<double> out);
bool cci(std::span<const double> high, std::span<const double> low, std::span<const double> close, int period,
         std::span<double> out);
bool bias(std::span<const double> close, int period, std::span<double> out);
bool sar(std::span<const double> high, std::span<const double> low, std::span<const double> close, double step,
         double limit, std::span<double> out);

}  // namespace indicators
