// Text to integer the way the C run-time's atoi reads it, within a bounded
// field: an optional sign, then the leading decimal digits; no digits give 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads at most the bytes of `text` (stops at a NUL or any non-digit, never
// reads past the end). A value beyond the 32-bit range is held at
// INT32_MAX / INT32_MIN.
std::int32_t leading_integer(std::string_view text);
