#include "gui/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "database/trading_seconds.h"

std::string price_text(const price3& price) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", unsigned(price.yuan), unsigned(price.cents));
  return text;
}

std::string cents_text(std::int64_t cents) {
  char text[32];
  const unsigned long long magnitude = cents < 0 ? 0ull - static_cast<unsigned long long>(cents)
                                                 : static_cast<unsigned long long>(cents);
  std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return text;
}

std::string date_text(const date_stamp& stamp) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", stamp.year(), stamp.month(), stamp.day());
  return text;
}

std::string time_text(const date_stamp& stamp) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", stamp.hour(), stamp.minute(), stamp.second());
  return text;
}

std::string moment_text(const date_stamp& stamp) { return date_text(stamp) + " " + time_text(stamp); }

std::string trading_time_text(int trading_seconds) {
  return time_text(with_trading_time(date_stamp{}, trading_seconds));
}

std::string date_key_text(std::uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", key >> 16, key >> 8 & 0xff, key & 0xff);
  return text;
}

std::string number_text(double value, int decimals) {
  if (std::isnan(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string percent_text(double ratio) {
  if (std::isnan(ratio)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%+.2f%%", ratio * 100);
  return text;
}

std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
