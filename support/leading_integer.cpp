/*
 * Reads a number from the front of a text in one pass over blanks, sign and digits, holding the
 * result within 32 bits.
 */
#include "support/leading_integer.h"

#include <limits>

namespace {

bool passed_over(char c, leading_blanks blanks) {
  switch (blanks) {
    case leading_blanks::refused: return false;
    case leading_blanks::spaces_and_tabs: return c == ' ' || c == '\t';
    case leading_blanks::skipped: return c == ' ' || (c >= '\t' && c <= '\r');
  }
  return false;
}

}  // namespace

std::int32_t leading_integer(std::string_view text, leading_blanks blanks, leading_sign sign) {
  std::size_t i = 0;
  while (i < text.size() && passed_over(text[i], blanks)) ++i;
  bool negative = false;
  // One sign at most is consumed: in "+-5" the '-' ends the digit loop at once and the result is
  // 0.
  if (sign == leading_sign::accepted && i < text.size() && (text[i] == '+' || text[i] == '-')) {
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
  // The magnitude 2^31 fits only when negated: "-9999999999" gives INT32_MIN here, while
  // "2147483648" is lowered to INT32_MAX below.
  if (negative) return static_cast<std::int32_t>(-value);
  if (value == limit) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}
