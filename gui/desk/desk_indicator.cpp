// The desk's indicators over a chart's bars, with the formula module's
// parameters (formula/indicator_parameters.h holds their defaults; no
// front end keeps defaults of its own).
#include <cmath>

#include "formula/formula_interface.h"
#include "formula/indicator_parameters.h"
#include "gui/desk/desk.h"

namespace {

const indicator_parameters usual{};

}  // namespace

const std::vector<std::string>& desk::indicator_names() {
  static const std::vector<std::string> names{"MACD", "KDJ", "RSI", "BOLL", "OBV", "DMI", "WR", "CCI", "BIAS", "SAR"};
  return names;
}

std::vector<double> desk::indicator_defaults(const std::string& name) {
  const indicator_parameters& p = usual;
  if (name == "MACD") return {double(p.macd_fast), double(p.macd_slow), double(p.macd_signal)};
  if (name == "KDJ") return {double(p.kdj_n), double(p.kdj_m1), double(p.kdj_m2)};
  if (name == "RSI") return {double(p.rsi_periods[0]), double(p.rsi_periods[1]), double(p.rsi_periods[2])};
  if (name == "BOLL") return {double(p.boll_period), p.boll_width};
  if (name == "DMI") return {double(p.dmi_n), double(p.dmi_m)};
  if (name == "WR") return {double(p.wr_periods[0]), double(p.wr_periods[1])};
  if (name == "CCI") return {double(p.cci_period)};
  if (name == "BIAS") return {double(p.bias_periods[0]), double(p.bias_periods[1]), double(p.bias_periods[2])};
  if (name == "SAR") return {p.sar_step, p.sar_limit};
  return {};  // OBV has none; an unknown name neither
}

bool desk::indicator(const chart_series& series, const std::string& name, const std::vector<double>& given,
                     indicator_lines* out, std::string* reason) {
  formula_interface* f = formula();
  if (!f) {
    *reason = "指标模块不可用";
    return false;
  }
  bool known = false;
  for (const std::string& n : indicator_names()) known = known || n == name;
  if (!known) {
    *reason = "没有这个指标";
    return false;
  }
  out->params = indicator_defaults(name);
  for (std::size_t i = 0; i < given.size() && i < out->params.size(); ++i) out->params[i] = given[i];
  // Periods are whole bar counts at least 1 (2 for BOLL's); SAR's factors
  // are checked by the module's own rule.
  const std::vector<double>& p = out->params;
  auto whole = [&](std::size_t i, int least) { return std::isfinite(p[i]) && p[i] == std::floor(p[i]) && p[i] >= least && p[i] <= 100000; };
  bool valid = true;
  if (name == "SAR") valid = sar_factors_valid(p[0], p[1]);
  else if (name == "BOLL") valid = whole(0, MIN_BOLL_PERIOD) && std::isfinite(p[1]) && p[1] > 0;
  else
    for (std::size_t i = 0; i < p.size(); ++i) valid = valid && whole(i, MIN_INDICATOR_PERIOD);
  if (!valid) {
    *reason = "参数无效";
    return false;
  }
  const int n = int(series.bars.size());
  const chart_bar* b = series.bars.data();
  out->lines.clear();
  out->lines.reserve(4);  // line() hands out pointers into the lines made before
  auto line = [&](const char* title) {
    out->lines.emplace_back(title, std::vector<double>(series.bars.size()));
    return out->lines.back().second.data();
  };
  auto at = [&](std::size_t i) { return int(p[i]); };
  bool done = true;
  if (name == "MACD") {
    double *dif = line("DIF"), *dea = line("DEA"), *macd = line("MACD");
    done = f->macd(b, n, at(0), at(1), at(2), dif, dea, macd) == n;
  } else if (name == "KDJ") {
    double *k = line("K"), *d = line("D"), *j = line("J");
    done = f->kdj(b, n, at(0), at(1), at(2), k, d, j) == n;
  } else if (name == "RSI" || name == "BIAS") {
    const bool rsi = name == "RSI";
    const char* titles[] = {rsi ? "RSI1" : "BIAS1", rsi ? "RSI2" : "BIAS2", rsi ? "RSI3" : "BIAS3"};
    for (std::size_t k = 0; k < 3; ++k) {
      double* v = line(titles[k]);
      done = done && (rsi ? f->rsi(b, n, at(k), v) : f->bias(b, n, at(k), v)) == n;
    }
  } else if (name == "BOLL") {
    double *mid = line("MID"), *upper = line("UPPER"), *lower = line("LOWER");
    done = f->boll(b, n, at(0), p[1], mid, upper, lower) == n;
  } else if (name == "OBV") {
    done = f->obv(b, n, line("OBV")) == n;
  } else if (name == "DMI") {
    double *pdi = line("PDI"), *mdi = line("MDI"), *adx = line("ADX"), *adxr = line("ADXR");
    done = f->dmi(b, n, at(0), at(1), pdi, mdi, adx, adxr) == n;
  } else if (name == "WR") {
    double* wr1 = line("WR1");
    double* wr2 = line("WR2");
    done = f->williams_r(b, n, at(0), wr1) == n && f->williams_r(b, n, at(1), wr2) == n;
  } else if (name == "CCI") {
    done = f->cci(b, n, at(0), line("CCI")) == n;
  } else if (name == "SAR") {
    done = f->sar(b, n, p[0], p[1], line("SAR")) == n;
  }
  if (!done) {
    *reason = "参数无效";
    return false;
  }
  return true;
}
