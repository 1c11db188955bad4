/*
 * Holds the generator's state in one atomic, so concurrent callers each advance it by one step
 * without a lock.
 */
#include "platform/crt_rand.h"

#include <atomic>
#include <cstdint>

namespace platform {

namespace {
std::atomic<std::uint32_t> g_state{1};
}

void crt_srand(unsigned seed) noexcept { g_state.store(seed, std::memory_order_relaxed); }

int crt_rand() noexcept {
  std::uint32_t old_state = g_state.load(std::memory_order_relaxed);
  std::uint32_t new_state;
  do {
    // From state 1 this gives 2745024, and the function returns 41.
    new_state = old_state * 214013u + 2531011u;
  } while (!g_state.compare_exchange_weak(old_state, new_state, std::memory_order_relaxed));
  return static_cast<int>((new_state >> 16) & 0x7fffu);
}

}  // namespace platform
