#include "herald/report_queue.h"

#include <utility>

void report_queue::push(std::string address) {
  std::lock_guard<std::mutex> guard(lock_);
  addresses_.push_back(std::move(address));
}

bool report_queue::push_action(std::string address) {
  std::lock_guard<std::mutex> guard(lock_);
  if (address == last_action_) return false;
  last_action_ = address;
  addresses_.push_back(std::move(address));
  return true;
}

bool report_queue::take(std::string* address) {
  std::lock_guard<std::mutex> guard(lock_);
  if (addresses_.empty()) return false;
  *address = std::move(addresses_.front());
  addresses_.pop_front();
  return true;
}

std::size_t report_queue::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return addresses_.size();
}

std::vector<std::string> report_queue::pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::vector<std::string>(addresses_.begin(), addresses_.end());
}
