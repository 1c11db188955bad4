/*
 * Runs each broadcast on its own thread and keeps the thread beside a done flag shared with it.
 * Starting a broadcast first joins the workers already finished, so the list does not grow without
 * end. Closing and waiting swap the list out under the lock and join outside it, so a slow
 * receiver does not block start().
 */
#include "signin/broadcasters.h"

#include <utility>

#include "platform/debug_trace.h"

void broadcaster_pool::start(host_interface* host, int code) {
  if (!host) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (closing_.load()) return;
  reap_finished_locked();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([this, host, code, done] {
      if (!closing_.load()) {
        try {
          host->broadcast(code, 0);
        } catch (...) {
          // A receiver broke the contract; the message is delivered as far
          // as it went.
        }
      }
      done->store(true);
    });
    workers_.push_back(worker{std::move(thread), std::move(done)});
  } catch (...) {
    platform::debug_trace("signin: no thread for broadcast %#x", static_cast<unsigned>(code));
  }
}

void broadcaster_pool::close() {
  std::vector<worker> workers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock that start() holds for its own check, so no worker can be added after the
    // swap.
    closing_.store(true);
    workers.swap(workers_);
  }
  for (worker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

void broadcaster_pool::wait_all() {
  std::vector<worker> workers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    workers.swap(workers_);
  }
  for (worker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

void broadcaster_pool::reap_finished_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}
