// Monotonic time.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary fixed point; never wraps, never goes back.
std::uint64_t tick_count_ms() noexcept;

}  // namespace platform
