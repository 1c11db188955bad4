#include "support/leading_integer.h"

#include <limits>

std::int32_t leading_integer(std::string_view text, leading_blanks blanks) {
  std::size_t i = 0;
  if (blanks == leading_blanks::skipped)
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a magnitude no larger than 2^31, so it cannot overflow.
  constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  if (value == limit) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}
