// Named auto-reset events, one registry per process.
//
// Every named_event constructed with the same name refers to the same event
// while at least one of them exists; when the last one is destroyed the event
// is gone and a later one with that name starts unsignalled. An empty name
// gives a private event. A set event stays signalled until exactly one
// waiter consumes it (auto-reset); setting it again before then changes
// nothing.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t wait_infinite = 0xFFFFFFFFu;

class named_event {
 public:
  explicit named_event(const std::string& name = std::string());
  ~named_event();
  named_event(const named_event&) = delete;
  named_event& operator=(const named_event&) = delete;

  // Signals the event: one waiter (present or next) is released.
  void set() noexcept;
  // Clears the signal without releasing anybody.
  void reset() noexcept;
  // Waits until signalled or `timeout_ms` passed (wait_infinite: no limit).
  // True when signalled; the signal is consumed.
  bool wait(std::uint32_t timeout_ms) noexcept;
  // Zero-wait test: true (and consumed) when the event was signalled.
  bool test() noexcept { return wait(0); }

  struct shared_state;

 private:
  shared_state* state_;
};

}  // namespace platform
