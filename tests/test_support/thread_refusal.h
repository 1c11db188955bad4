// Makes the system refuse every new thread of this process while it exists:
// the default stack of a new thread is set far beyond any address space, so
// pthread_create fails (EAGAIN) and std::thread throws std::system_error,
// exactly as when the system is out of threads or memory. Threads that run
// already are not touched. One at a time; restores the previous default.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace test_support {

class thread_refusal {
 public:
  thread_refusal() {
    saved_ = pthread_getattr_default_np(&previous_) == 0;
    if (!saved_) return;
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ok_ = pthread_attr_setstacksize(&huge, std::size_t(1) << 62) == 0 && pthread_setattr_default_np(&huge) == 0;
    pthread_attr_destroy(&huge);
  }
  ~thread_refusal() {
    if (!saved_) return;
    pthread_setattr_default_np(&previous_);
    pthread_attr_destroy(&previous_);
  }
  thread_refusal(const thread_refusal&) = delete;
  thread_refusal& operator=(const thread_refusal&) = delete;

  // False when the refusal could not be set up (the test cannot run).
  bool in_force() const { return ok_; }

 private:
  pthread_attr_t previous_;
  bool saved_ = false;
  bool ok_ = false;
};

}  // namespace test_support
