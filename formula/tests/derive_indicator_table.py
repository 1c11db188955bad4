# Derives the expected values of formula/tests/indicator_table_test.cpp:
# each indicator computed once, in exact fractions, straight from the
# formulas of formula/indicators.h; prints one C++ literal list per line.
from fractions import Fraction as F

H = [F(x) for x in "10.0 10.5 11.0 11.5 12.0 12.4 12.2 11.6 11.0 10.8 11.4 11.8 11.5".split()]
L = [F(x) for x in "9.0 9.2 10.0 10.6 11.0 11.5 11.2 10.6 10.2 10.0 10.5 11.0 10.8".split()]
C = [F(x) for x in "9.5 10.2 10.8 11.2 11.8 12.0 11.4 10.8 10.4 10.6 11.3 11.0 11.0".split()]
V = [F(x) for x in "100 200 150 300 250 100 400 350 200 150 300 250 100".split()]
n = len(C)

def REF(X, k=1):
    return [None] * k + X[:-k]

def window(X, N, i):
    if i + 1 < N:
        return None
    w = X[i + 1 - N:i + 1]
    return None if any(v is None for v in w) else w

def SUM(X, N):
    return [None if window(X, N, i) is None else sum(window(X, N, i)) for i in range(len(X))]

def MA(X, N):
    return [None if s is None else s / N for s in SUM(X, N)]

def HHV(X, N):
    return [None if window(X, N, i) is None else max(window(X, N, i)) for i in range(len(X))]

def LLV(X, N):
    return [None if window(X, N, i) is None else min(window(X, N, i)) for i in range(len(X))]

def SMA(X, N, M):
    out, prev = [], None
    for x in X:
        if prev is None:
            prev = x
        else:
            prev = (M * x + (N - M) * prev) / N
        out.append(prev)
    return out

def EMA(X, N):
    out, prev = [], None
    for x in X:
        prev = x if prev is None else (2 * x + (N - 1) * prev) / (N + 1)
        out.append(prev)
    return out

def each(f, *lists):
    return [None if any(v is None for v in vs) else f(*vs) for vs in zip(*lists)]

def kdj(N, M1, M2):
    rsv = each(lambda c, lo, hi: (c - lo) / (hi - lo) * 100 if hi != lo else F(50), C, LLV(L, N), HHV(H, N))
    K = SMA(rsv, M1, 1)
    D = SMA(K, M2, 1)
    return K, D, each(lambda k, d: 3 * k - 2 * d, K, D)

def rsi(N):
    dc = each(lambda c, p: c - p, C, REF(C))
    up = SMA(each(lambda d: max(d, 0), dc), N, 1)
    al = SMA(each(abs, dc), N, 1)
    return each(lambda u, a: u / a * 100 if a else F(50), up, al)

def obv():
    out, total = [None], F(0)
    for i in range(1, n):
        total += V[i] if C[i] > C[i - 1] else -V[i] if C[i] < C[i - 1] else 0
        out.append(total)
    return out

def dmi(N, M):
    pc = REF(C)
    tr = each(lambda h, l, p: max(h - l, abs(h - p), abs(p - l)), H, L, pc)
    hd = each(lambda h, ph: h - ph, H, REF(H))
    ld = each(lambda l, pl: pl - l, L, REF(L))
    dmp = each(lambda a, b: a if a > 0 and a > b else F(0), hd, ld)
    dmm = each(lambda a, b: b if b > 0 and b > a else F(0), hd, ld)
    mtr, sp, sm = SUM(tr, N), SUM(dmp, N), SUM(dmm, N)
    pdi = each(lambda a, t: a * 100 / t, sp, mtr)
    mdi = each(lambda a, t: a * 100 / t, sm, mtr)
    adx = MA(each(lambda p, m: abs(m - p) / (m + p) * 100, pdi, mdi), M)
    adxr = each(lambda a, b: (a + b) / 2, adx, REF(adx, M))
    return pdi, mdi, adx, adxr

def wr(N):
    return each(lambda hi, lo, c: 100 * (hi - c) / (hi - lo), HHV(H, N), LLV(L, N), C)

def cci(N):
    tp = [(h + l + c) / 3 for h, l, c in zip(H, L, C)]
    out = []
    for i in range(n):
        w = window(tp, N, i)
        if w is None:
            out.append(None)
            continue
        m = sum(w) / N
        avedev = sum(abs(t - m) for t in w) / N
        out.append((tp[i] - m) / (F(15, 1000) * avedev))
    return out

def bias(N):
    return each(lambda c, m: (c - m) / m * 100, C, MA(C, N))

def sar(step, limit):
    out = [None] * 3
    up = C[3] >= C[0]
    s = min(L[:4]) if up else max(H[:4])
    ep = max(H[:4]) if up else min(L[:4])
    af = step
    out.append(s)
    for i in range(4, n):
        nxt = s + af * (ep - s)
        if up:
            nxt = min(nxt, L[i - 1], L[i - 2])
            if L[i] < nxt:
                up, nxt, ep, af = False, max(ep, H[i]), L[i], step
            elif H[i] > ep:
                ep, af = H[i], min(af + step, limit)
        else:
            nxt = max(nxt, H[i - 1], H[i - 2])
            if H[i] > nxt:
                up, nxt, ep, af = True, min(ep, L[i]), H[i], step
            elif L[i] < ep:
                ep, af = L[i], min(af + step, limit)
        s = nxt
        out.append(s)
    return out

def show(name, X):
    print("  const series %s = {%s};" % (name, ", ".join("nan_value" if v is None else repr(float(v)) for v in X)))

K, D, J = kdj(9, 3, 3); show("kdj_k", K); show("kdj_d", D); show("kdj_j", J)
K, D, J = kdj(3, 2, 2); show("kdj3_k", K); show("kdj3_d", D); show("kdj3_j", J)
show("rsi6", rsi(6)); show("rsi3", rsi(3))
show("obv", obv())
p, m, a, r = dmi(3, 2); show("pdi", p); show("mdi", m); show("adx", a); show("adxr", r)
show("wr10", wr(10)); show("wr6", wr(6))
show("cci5", cci(5))
show("bias6", bias(6)); show("bias3", bias(3))
show("sar", sar(F(2, 100), F(2, 10))); show("sar_fast", sar(F(1, 10), F(2, 10)))
show("ema3", EMA(C, 3)); show("ma3", MA(C, 3))
dif = [a - b for a, b in zip(EMA(C, 3), EMA(C, 6))]; dea = EMA(dif, 2)
show("dif", dif); show("dea", dea); show("macd", [2 * (a - b) for a, b in zip(dif, dea)])
