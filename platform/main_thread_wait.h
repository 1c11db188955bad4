// The host's main thread sleeps while the modules run and is woken by
// whichever thread asks for the end of the program.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

// One-shot wake-up of a waiting thread. Unlike suspending a thread, a
// resume() that arrives before wait() is kept: wait() then returns at once.
// Safe to use from any thread.
class main_thread_wait {
 public:
  // Blocks until resume() has been called (before or during the wait).
  void wait();

  // Wakes the waiter. Returns 1 when a thread was waiting, 0 otherwise
  // (the suspend count the waiter had, in the terms of a suspended thread).
  int resume();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool resumed_ = false;
  bool waiting_ = false;
};

}  // namespace platform
