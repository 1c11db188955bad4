#include "tools/import/csv_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/market/exchange_calendar.h"

namespace {

bool digits(const std::string& text, std::size_t from, std::size_t count, unsigned* value) {
  if (from + count > text.size()) return false;
  unsigned v = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool parse_csv_date(const std::string& text, day_date* out) {
  unsigned y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!digits(text, 0, 4, &y) || !digits(text, 5, 2, &m) || !digits(text, 8, 2, &d)) return false;
  if (y < 1990 || y > 2100 || m < 1 || m > 12 || d < 1 || static_cast<int>(d) > days_in_month(y, m)) return false;
  *out = day_date::make(y, m, d);
  return true;
}

bool parse_csv_time(const std::string& text, unsigned* hour, unsigned* minute, unsigned* second) {
  const std::size_t hour_digits = text.size() == 8 ? 2 : text.size() == 7 ? 1 : 0;
  if (hour_digits == 0 || text[hour_digits] != ':' || text[hour_digits + 3] != ':') return false;
  unsigned h = 0, m = 0, s = 0;
  if (!digits(text, 0, hour_digits, &h) || !digits(text, hour_digits + 1, 2, &m) ||
      !digits(text, hour_digits + 4, 2, &s))
    return false;
  if (h > 23 || m > 59 || s > 59) return false;
  *hour = h;
  *minute = m;
  *second = s;
  return true;
}

bool parse_csv_yuan(const std::string& text, std::int64_t max_cents, std::int64_t* cents) {
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 12 || fraction.size() > 2 || (dot != std::string::npos && fraction.empty()))
    return false;
  std::int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > max_cents) return false;
  *cents = value;
  return true;
}

bool parse_csv_integer(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* out) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high) return false;
  *out = v;
  return true;
}

bool parse_csv_number(const std::string& text, double* out) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parse_csv_code(const std::string& text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
