// formula module: the indicators of indicators.h over chart bars, behind
// the operation table of formula_interface.h.
#include <span>
#include <vector>

#include "database/chart_bar.h"
#include "formula/formula_interface.h"
#include "formula/indicators.h"

namespace {

// Selects which member of a bar values() copies out, so that one conversion loop serves prices and
// volumes alike.
enum class field { high, low, close, volume };

// Copies one member of every bar into a new vector, because the indicators take a separate
// contiguous series per quantity while the bars interleave them. The count must already be known
// to be positive and bars not null: a negative count would become a huge size here. The allocation
// may throw, which run() turns into an answer of 0.
std::vector<double> values(const chart_bar* bars, int count, field f) {
  std::vector<double> v(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const chart_bar& b = bars[i];
    switch (f) {
      // The cents become a double before the division, so 1234 gives 12.34 and not 12.
      case field::high: v[std::size_t(i)] = double(b.high.in_cents()) / 100; break;
      case field::low: v[std::size_t(i)] = double(b.low.in_cents()) / 100; break;
      case field::close: v[std::size_t(i)] = double(b.close.in_cents()) / 100; break;
      case field::volume: v[std::size_t(i)] = double(b.volume); break;
    }
  }
  return v;
}

// Wraps the caller's array without copying, so an indicator writes straight into the caller's
// memory. The array must have room for count doubles; nothing here can check that.
std::span<double> span_of(double* out, int count) { return {out, std::size_t(count)}; }

// True when no pointer in the list is null. Each slot puts it left of &&, so bars are read only
// after every pointer has passed.
bool all(std::initializer_list<const void*> pointers) {
  for (const void* p : pointers)
    if (!p) return false;
  return true;
}

class formula_instance final : public formula_interface {
 public:
  // The vector from values() is a temporary that lives until the full expression ends, so the span
  // the indicator takes over it stays valid for the whole call. The other slots rely on the same
  // rule.
  int moving_average(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::moving_average(values(bars, count, field::close), period, span_of(out, count));
    });
  }
  int exponential_average(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) &&
             indicators::exponential_average(values(bars, count, field::close), period, span_of(out, count));
    });
  }
  // The outputs must not overlap: the indicator reads dif back to compute dea, then both to
  // compute histogram.
  int macd(const chart_bar* bars, int count, int fast, int slow, int signal, double* dif, double* dea,
           double* histogram) override {
    return run(count, [&] {
      return all({bars, dif, dea, histogram}) &&
             indicators::macd(values(bars, count, field::close), fast, slow, signal, span_of(dif, count),
                              span_of(dea, count), span_of(histogram, count));
    });
  }
  int kdj(const chart_bar* bars, int count, int n, int m1, int m2, double* k, double* d, double* j) override {
    return run(count, [&] {
      return all({bars, k, d, j}) &&
             indicators::kdj(values(bars, count, field::high), values(bars, count, field::low),
                             values(bars, count, field::close), n, m1, m2, span_of(k, count), span_of(d, count),
                             span_of(j, count));
    });
  }
  int rsi(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::rsi(values(bars, count, field::close), period, span_of(out, count));
    });
  }
  // The mid array is read back while the two bands are computed, so it must be distinct from upper
  // and lower.
  int boll(const chart_bar* bars, int count, int period, double width, double* mid, double* upper,
           double* lower) override {
    return run(count, [&] {
      return all({bars, mid, upper, lower}) &&
             indicators::boll(values(bars, count, field::close), period, width, span_of(mid, count),
                              span_of(upper, count), span_of(lower, count));
    });
  }
  int volume_average(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::moving_average(values(bars, count, field::volume), period, span_of(out, count));
    });
  }
  // There is no parameter to refuse. The first value is NaN even on success, since bar 0 has no
  // earlier close.
  int obv(const chart_bar* bars, int count, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::obv(values(bars, count, field::close),
                                                 values(bars, count, field::volume), span_of(out, count));
    });
  }
  int dmi(const chart_bar* bars, int count, int n, int m, double* pdi, double* mdi, double* adx,
          double* adxr) override {
    return run(count, [&] {
      return all({bars, pdi, mdi, adx, adxr}) &&
             indicators::dmi(values(bars, count, field::high), values(bars, count, field::low),
                             values(bars, count, field::close), n, m, span_of(pdi, count), span_of(mdi, count),
                             span_of(adx, count), span_of(adxr, count));
    });
  }
  int williams_r(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) &&
             indicators::williams_r(values(bars, count, field::high), values(bars, count, field::low),
                                    values(bars, count, field::close), period, span_of(out, count));
    });
  }
  int cci(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::cci(values(bars, count, field::high), values(bars, count, field::low),
                                                 values(bars, count, field::close), period, span_of(out, count));
    });
  }
  int bias(const chart_bar* bars, int count, int period, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::bias(values(bars, count, field::close), period, span_of(out, count));
    });
  }
  // With fewer than four bars this still answers count, and out then holds only NaN.
  int sar(const chart_bar* bars, int count, double step, double limit, double* out) override {
    return run(count, [&] {
      return all({bars, out}) && indicators::sar(values(bars, count, field::high), values(bars, count, field::low),
                                                 values(bars, count, field::close), step, limit, span_of(out, count));
    });
  }

 private:
  // Nothing is thrown across the table.
  template <typename F>
  static int run(int count, F&& f) {
    // Tested before f runs, because the slots cast count to std::size_t: -1 would become an
    // enormous length.
    if (count < 1) return 0;
    try {
      // False means a null array or a refused parameter. Success answers count even where leading
      // values are NaN.
      return f() ? count : 0;
    } catch (...) {
      // Reached when a vector cannot be allocated. The indicators allocate their working series
      // before they write any output, so the caller's arrays are still untouched then.
      return 0;
    }
  }
};

}  // namespace

// Each call makes a new instance, which the caller holds until it hands it to close_instance. The
// host pointer is not used.
TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface*) {
  try {
    return new formula_instance;
  } catch (...) {
    return nullptr;
  }
}

// Deletes inside the module that allocated the instance, so both use the same allocator. Null is
// accepted, since deleting null does nothing.
TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
