// The session watchdog: a thread that asks the vendor web server every few
// seconds whether the session of the signed-in user is still valid.
//
//   wait    `steps` times: wait `step_ms` for the stop (a stop wakes the
//           wait at once); then look once more (5 s in all, counted from
//           the end of the last check)
//   check   download the check URL into the reply file; a failed download or
//           an unreadable file just waits for the next round
//   answer  containing "false" (exact bytes, anywhere): the session is
//           rejected; the reply file is deleted, MSG_SESSION_INVALID is
//           broadcast and the thread ends without further checks.
//           Anything else (also empty): valid; the file stays for the next
//           check to overwrite.
//   stop    seen at a step (or after the check in progress): the thread
//           traces its exit, broadcasts MSG_SESSION_END (unless the stop was
//           silent) and ends.
// Broadcasts go out on broadcaster threads (broadcasters.h), never from the
// watchdog itself. The download's stall limit is `[install] http_timeout`
// (the HTTP fetcher's), so a stop waits at most that long.
//
// start and stop may be called from any thread but not concurrently with
// each other (the instance's sign-in and sign-out are not concurrent).
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "module_api/module_api.h"
#include "signin/broadcasters.h"

struct watchdog_timing {
  int steps = 10;               // pauses between checks
  std::uint32_t step_ms = 500;  // length of one pause
};

// What one watchdog checks; copied into the thread, which reads nothing
// else of the instance.
struct session_check {
  std::string url;         // the complete session check URL
  std::string reply_path;  // where each answer is stored
  host_interface* host = nullptr;
};

class session_watchdog {
 public:
  // `broadcasters` must outlive the watchdog.
  session_watchdog(watchdog_timing timing, broadcaster_pool* broadcasters);
  // Stops a running thread silently (no MSG_SESSION_END) and joins it.
  ~session_watchdog();
  session_watchdog(const session_watchdog&) = delete;
  session_watchdog& operator=(const session_watchdog&) = delete;

  // Traces "begin check session", clears the stop flag and starts the
  // thread. False when a thread is still kept (stop it first) or none could
  // be created.
  bool start(session_check check);

  // When a thread is kept: asks it to stop, waits without time limit for it
  // to end and forgets it. With `announce` the thread broadcasts
  // MSG_SESSION_END on its way out (a thread that already ended after a
  // rejection sends nothing).
  void stop(bool announce);

  // Whether a thread is kept (running, or ended after a rejection).
  bool has_thread() const;

 private:
  void run(const session_check& check);
  // The wait of up to steps x step_ms; true when a stop was requested.
  bool wait_or_stop() const;

  const watchdog_timing timing_;
  broadcaster_pool* const broadcasters_;
  mutable std::mutex control_lock_;  // guards thread_ (never held by the thread itself)
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> announce_{true};
  // The wait's wake-up: stop() sets stop_ under wake_lock_ (a leaf lock,
  // held by the thread only while it waits) and notifies.
  mutable std::mutex wake_lock_;
  mutable std::condition_variable woken_;
};
