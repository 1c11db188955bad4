// Sleeps of the calling thread. Threads themselves are std::thread.
#pragma once

#include <cstdint>

namespace platform {

// Suspends the calling thread for at least `ms` milliseconds; 0 yields.
void sleep_ms(std::uint32_t ms) noexcept;

}  // namespace platform
