#include "signin/session_watchdog.h"

#include <chrono>
#include <string>
#include <utility>

#include "platform/debug_trace.h"
#include "platform/files.h"
#include "signin/session_reply.h"
#include "support/http_fetcher.h"

session_watchdog::session_watchdog(watchdog_timing timing, broadcaster_pool* broadcasters)
    : timing_(timing), broadcasters_(broadcasters) {}

session_watchdog::~session_watchdog() { stop(false); }

bool session_watchdog::start(session_check check) {
  std::lock_guard<std::mutex> guard(control_lock_);
  if (thread_.joinable()) return false;
  platform::debug_trace("begin check session");
  // Cleared before the thread exists, so a stop right after the start is
  // never lost.
  stop_.store(false);
  announce_.store(true);
  try {
    thread_ = std::thread([this, check = std::move(check)] { run(check); });
  } catch (...) {
    return false;
  }
  return true;
}

void session_watchdog::stop(bool announce) {
  std::lock_guard<std::mutex> guard(control_lock_);
  if (!thread_.joinable()) return;
  announce_.store(announce);
  {
    // Under wake_lock_, so the waiting thread cannot miss the wake-up.
    std::lock_guard<std::mutex> wake(wake_lock_);
    stop_.store(true);
  }
  woken_.notify_all();
  thread_.join();
  thread_ = std::thread();
}

bool session_watchdog::has_thread() const {
  std::lock_guard<std::mutex> guard(control_lock_);
  return thread_.joinable();
}

bool session_watchdog::wait_or_stop() const {
  std::unique_lock<std::mutex> wake(wake_lock_);
  for (int i = 0; i < timing_.steps; ++i)
    if (woken_.wait_for(wake, std::chrono::milliseconds(timing_.step_ms), [this] { return stop_.load(); }))
      return true;
  return stop_.load();
}

void session_watchdog::run(const session_check& check) {
  for (;;) {
    if (wait_or_stop()) break;
    if (!http_get_to_file(check.url, check.reply_path, http_reply_limit)) continue;
    std::string reply;
    if (!platform::read_whole_file(check.reply_path, &reply)) continue;
    if (session_reply_ends_session(reply)) {
      platform::delete_file(check.reply_path);  // a failure here changes nothing
      broadcasters_->start(check.host, MSG_SESSION_INVALID);
      platform::debug_trace("session  bad");
      return;
    }
    platform::debug_trace("session ok \n");
  }
  platform::debug_trace("session  thx exit");
  if (announce_.load()) broadcasters_->start(check.host, MSG_SESSION_END);
}
