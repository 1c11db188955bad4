// The queue of report addresses waiting for the sender, first in first out.
// Callers on any thread queue; the sender thread takes. Every member takes
// the queue's own lock for the few instructions it needs and never while
// anything slow (the network) happens, so queuing never waits on a request.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class report_queue {
 public:
  // Appends `address` at the end.
  void push(std::string address);

  // The run-mode report: dropped when equal byte for byte to the address the
  // previous push_action call was given (only that one is remembered);
  // otherwise it becomes the remembered one and is appended. True when
  // appended.
  bool push_action(std::string address);

  // Removes the first address into `*address`; false when the queue is empty.
  bool take(std::string* address);

  std::size_t size() const;
  // The waiting addresses, first one first.
  std::vector<std::string> pending() const;

 private:
  mutable std::mutex lock_;  // guards everything below
  std::deque<std::string> addresses_;
  std::string last_action_;
};
