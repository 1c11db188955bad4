#include "support/front_stream.h"

#include <cstdio>
#include <utility>

front_stream::front_stream(std::size_t max_backlog, std::function<void()> wake)
    : max_backlog_(max_backlog), wake_(std::move(wake)) {}

bool front_stream::write(std::string_view bytes) {
  std::unique_lock<std::mutex> hold(lock_);
  if (closed_ || finished_) return false;
  if (bytes.empty()) return true;
  if (pending_.size() + bytes.size() > max_backlog_) {
    if (wake_) wake_();  // the front sees the stream closed at its next look
    hold.unlock();
    close();
    return false;
  }
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  pending_ += size;
  pending_.append(bytes.data(), bytes.size());
  pending_ += "\r\n";
  if (wake_) wake_();
  return true;
}

void front_stream::finish() {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_ || finished_) return;
  finished_ = true;
  pending_ += "0\r\n\r\n";
  if (wake_) wake_();
}

bool front_stream::is_open() const {
  std::lock_guard<std::mutex> hold(lock_);
  return !closed_ && !finished_;
}

void front_stream::on_close(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_) {
      on_close_ = std::move(f);
      return;
    }
  }
  if (f) f();
}

std::string front_stream::take(bool* last, bool* closed) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string out;
  out.swap(pending_);
  *last = finished_;
  *closed = closed_;
  return out;
}

void front_stream::close() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    closed_ = true;
    wake_ = nullptr;
    pending_.clear();
    f = std::move(on_close_);
  }
  if (f) f();
}
