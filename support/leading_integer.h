// Text to integer the way the C run-time's atoi reads it, within a bounded
// field: an optional sign, then the leading decimal digits; no digits give 0.
// Which blanks may stand before the number and whether it may have a sign
// are the caller's rules, stated at every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class leading_blanks {
  refused,          // a blank before the number ends it: " 5" reads 0
  spaces_and_tabs,  // ' ' and '\t' before the sign are passed over; any other blank ends it: "\n5" reads 0
  skipped,          // blanks (' ', '\t' to '\r') before the sign are passed over, as atoi does
};

enum class leading_sign {
  accepted,  // one '+' or '-' may stand before the digits
  refused,   // digits only: "+5" and "-5" read 0, so the value is never negative
};

// Reads at most the bytes of `text` (stops at a NUL or any non-digit, never
// reads past the end). A value beyond the 32-bit range is held at
// INT32_MAX / INT32_MIN. Only ASCII blanks count; any other byte (a
// full-width space's first byte too) ends the number.
std::int32_t leading_integer(std::string_view text, leading_blanks blanks, leading_sign sign);
