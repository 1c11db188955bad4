#include "support/front_stream.h"

#include <cstdio>
#include <utility>

front_stream::front_stream(std::size_t max_backlog, std::function<void()> wake, std::int64_t length)
    : max_backlog_(max_backlog), wake_(std::move(wake)), length_(length < 0 ? -1 : length) {}

bool front_stream::write(std::string_view bytes) {
  std::unique_lock<std::mutex> hold(lock_);
  if (closed_ || finished_) return false;
  if (bytes.empty()) return true;
  const bool past_length = length_ >= 0 && written_ + bytes.size() > static_cast<std::uint64_t>(length_);
  if (past_length || pending_.size() + bytes.size() > max_backlog_) {
    if (wake_) wake_();  // the front sees the stream closed at its next look
    hold.unlock();
    close();
    return false;
  }
  if (length_ >= 0) {
    pending_.append(bytes.data(), bytes.size());
    written_ += bytes.size();
  } else {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    pending_ += size;
    pending_.append(bytes.data(), bytes.size());
    pending_ += "\r\n";
  }
  if (wake_) wake_();
  return true;
}

void front_stream::finish() {
  std::shared_ptr<std::function<void()>> refill;  // dropped outside the lock
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_ || finished_) return;
  finished_ = true;
  refill.swap(refill_);
  if (length_ < 0) pending_ += "0\r\n\r\n";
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

void front_stream::on_room(std::function<void()> refill) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_ || finished_) return;
  refill_ = std::make_shared<std::function<void()>>(std::move(refill));
  if (wake_) wake_();  // the front looks at once whether there is room
}

bool front_stream::fell_short() const {
  std::lock_guard<std::mutex> hold(lock_);
  return length_ >= 0 && finished_ && written_ != static_cast<std::uint64_t>(length_);
}

bool front_stream::refill_due(std::size_t unsent) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!refill_ || refilling_ || closed_ || finished_) return false;
  if (pending_.size() + unsent > max_backlog_ / 2) return false;
  refilling_ = true;
  return true;
}

void front_stream::run_refill() {
  std::shared_ptr<std::function<void()>> f;
  {
    std::lock_guard<std::mutex> hold(lock_);
    f = refill_;
  }
  if (f && *f) {
    try {
      (*f)();
    } catch (...) {
      close();
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  refilling_ = false;
  if (wake_) wake_();  // room may remain: the front asks again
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
  std::shared_ptr<std::function<void()>> refill;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    closed_ = true;
    wake_ = nullptr;
    pending_.clear();
    refill.swap(refill_);
    f = std::move(on_close_);
  }
  if (f) f();
  // `refill` (and what it holds, an open file) goes here, outside the lock.
}
