/*
 * Pauses the calling thread for ms milliseconds, or merely yields when ms is 0.
 */
#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace platform {

void sleep_ms(std::uint32_t ms) noexcept {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
