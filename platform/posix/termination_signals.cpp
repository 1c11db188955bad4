#include "platform/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

namespace platform {

namespace {

// Written only by the handler (async-signal-safe: a lock-free atomic and
// write(2) to a pipe made before any handler was installed).
std::atomic<int> noted_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wake_read_fd = -1;
int wake_write_fd = -1;

extern "C" void note_termination_signal(int signal_number) {
  const int saved_errno = errno;
  int expected = 0;
  noted_signal.compare_exchange_strong(expected, signal_number);
  const char byte = 1;
  if (wake_write_fd >= 0) (void)!::write(wake_write_fd, &byte, 1);
  errno = saved_errno;
}

bool install() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  wake_read_fd = fds[0];
  wake_write_fd = fds[1];
  struct sigaction action {};
  action.sa_handler = note_termination_signal;
  sigemptyset(&action.sa_mask);
  // One-shot: the second signal of a kind ends the process the default way.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  bool ok = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ok = ::sigaction(s, &action, nullptr) == 0 && ok;
  return ok;
}

}  // namespace

bool catch_termination_signals() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = install(); });
  return installed;
}

int wait_termination_signal(int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (const int s = noted_signal.load()) return s;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) return 0;
    if (wake_read_fd < 0) {
      // Never installed: nothing can arrive; keep the caller's pace.
      ::poll(nullptr, 0, int(left));
      continue;
    }
    pollfd p{wake_read_fd, POLLIN, 0};
    // The byte stays in the pipe: every waiter sees it, and the noted
    // signal answers before the next poll anyway.
    ::poll(&p, 1, int(left));
  }
}

const char* termination_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal";
  }
}

}  // namespace platform
