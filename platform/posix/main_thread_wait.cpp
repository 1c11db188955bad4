/*
 * Parks a thread in wait until resume sets the flag; a resume that comes first is remembered, so
 * wait returns at once.
 */
#include "platform/main_thread_wait.h"

namespace platform {

void main_thread_wait::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  wake_.wait(lock, [this] { return resumed_; });
  waiting_ = false;
}

int main_thread_wait::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int was_waiting = waiting_ && !resumed_ ? 1 : 0;
  resumed_ = true;
  wake_.notify_all();
  return was_waiting;
}

}  // namespace platform
