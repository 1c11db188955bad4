#include "herald/report_sender.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "support/http_fetcher.h"

void deliver_report(const std::string& address) {
  // There is no URL cache to clear here: the fetcher asks every cache on the
  // way to stand aside.
  std::string file = platform::make_temp_file("tmp");
  if (file.empty()) return;
  http_get_to_file(address, file, http_reply_limit);
  platform::delete_file(file);
}

report_sender::report_sender(report_queue& queue, unsigned interval_ms, deliver_fn deliver)
    : queue_(queue), interval_ms_(interval_ms), deliver_(std::move(deliver)) {}

report_sender::~report_sender() { stop(); }

bool report_sender::start() {
  if (thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = false;
  }
  try {
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void report_sender::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void report_sender::run() {
  for (;;) {
    std::string address;
    if (queue_.take(&address)) {
      try {
        if (deliver_) deliver_(address);
      } catch (...) {
        // A report that could not be made is dropped like a failed one.
      }
    }
    std::unique_lock<std::mutex> guard(lock_);
    if (wake_.wait_for(guard, std::chrono::milliseconds(interval_ms_), [this] { return stopping_; })) return;
  }
}
