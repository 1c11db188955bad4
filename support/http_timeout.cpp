/*
 * Turns one setting's text into a usable number of seconds, falling back to the default whenever
 * reading or parsing it fails.
 */
#include "support/http_timeout.h"

#include <cstddef>
#include <string>

#include "support/config_file.h"

namespace {
constexpr long kDefaultSeconds = 30;
constexpr long kLongestSeconds = 86400;
}  // namespace

long parse_http_timeout(const char* text) noexcept {
  if (!text || !*text) return kDefaultSeconds;
  long value = 0;
  for (std::size_t i = 0; text[i]; ++i) {
    const char c = text[i];
    // A seventh character is refused whatever it is, so value stays below 1,000,000 and cannot
    // overflow: "000060" gives 60, "0000060" gives 30.
    if (c < '0' || c > '9' || i >= 6) return kDefaultSeconds;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kLongestSeconds ? value : kDefaultSeconds;
}

long http_timeout_seconds() noexcept {
  try {
    const std::string text = config_file::open_config("general.cfg").read_value("install", "http_timeout");
    return parse_http_timeout(text.c_str());
  } catch (...) {
    return kDefaultSeconds;
  }
}

long http_total_seconds() noexcept { return 2 * http_timeout_seconds(); }
