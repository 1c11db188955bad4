// Text to integer the way the C run-time's atoi reads it, within a bounded
// field: an optional sign, then the leading decimal digits; no digits give 0.
// Whether blanks may stand before the sign is the caller's rule, stated at
// every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class leading_blanks {
  refused,  // a blank before the number ends it: " 5" reads 0
  skipped,  // blanks (' ', '\t' to '\r') before the sign are passed over, as atoi does
};

// Reads at most the bytes of `text` (stops at a NUL or any non-digit, never
// reads past the end). A value beyond the 32-bit range is held at
// INT32_MAX / INT32_MIN.
std::int32_t leading_integer(std::string_view text, leading_blanks blanks);
