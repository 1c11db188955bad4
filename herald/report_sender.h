// The report sender: one thread that takes the first queued address, makes
// the request, then pauses, again and again, so that at most one report
// leaves per pause and no caller ever waits on the network. The answer is
// not used and a failed report is not retried: it is simply gone.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "herald/report_queue.h"

// One report request: a GET of `address` into a fresh temporary file
// (prefix "tmp") of the process's temporary directory, which is deleted
// afterwards. Every failure is ignored.
void deliver_report(const std::string& address);

class report_sender {
 public:
  // Makes each request with `deliver` (called on the sender thread only).
  using deliver_fn = std::function<void(const std::string& address)>;

  // `queue` must outlive the sender. `interval_ms` is the pause after every
  // pass (the module uses 1,000 ms).
  report_sender(report_queue& queue, unsigned interval_ms, deliver_fn deliver = deliver_report);
  // Stops and joins the thread (see stop).
  ~report_sender();
  report_sender(const report_sender&) = delete;
  report_sender& operator=(const report_sender&) = delete;

  // Starts the thread; false when it is already running or could not be
  // created.
  bool start();

  // Asks the thread to end, cuts its pause short and joins it: when stop
  // returns, no code of the sender runs any more. A request in flight is
  // finished first (bounded by the fetcher's [install] http_timeout).
  // Addresses still queued stay in the queue. Safe to call more than once
  // and when not started; not from the sender thread itself.
  void stop();

 private:
  void run();

  report_queue& queue_;
  unsigned interval_ms_;
  deliver_fn deliver_;
  std::mutex lock_;  // guards stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // touched only by start and stop, on the owner's threads
};
