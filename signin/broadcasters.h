// Short-lived broadcaster threads: each delivers one message code to every
// module through the host's broadcast, on a thread of its own, so that the
// thread that decided on the message (the session watchdog) never runs the
// receivers' handlers.
//
// The pool keeps every thread it started and joins them all in close() (and
// in its destructor), so that no broadcaster runs this module's code after
// the instance is gone. A broadcaster that has not yet begun when close()
// is called delivers nothing: by then the host is unloading the modules.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "module_api/module_api.h"

class broadcaster_pool {
 public:
  broadcaster_pool() = default;
  ~broadcaster_pool() { close(); }
  broadcaster_pool(const broadcaster_pool&) = delete;
  broadcaster_pool& operator=(const broadcaster_pool&) = delete;

  // Starts a thread that calls host->broadcast(code, 0) and ends. Nothing
  // for a null host or once the pool is closed. Callable from any thread.
  void start(host_interface* host, int code);

  // Refuses new broadcasts and joins every thread started (a running
  // broadcast finishes first). Must not be called from a broadcaster.
  void close();
  // Joins every thread started so far, each after its delivery; the pool
  // stays open. Must not be called from a broadcaster.
  void wait_all();

 private:
  struct worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the threads that have finished; `lock_` held.
  void reap_finished_locked();

  std::mutex lock_;  // guards workers_
  std::vector<worker> workers_;
  std::atomic<bool> closing_{false};
};
