// Waits for something another thread or process brings about, with a
// generous bound so a broken build fails instead of hanging.
#pragma once

#include <chrono>
#include <thread>

template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
