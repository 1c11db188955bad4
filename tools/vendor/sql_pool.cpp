#include "tools/vendor/sql_pool.h"

sql_pool::lease& sql_pool::lease::operator=(lease&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = other.pool_;
    c_ = std::move(other.c_);
  }
  return *this;
}

void sql_pool::lease::give_back() {
  if (pool_ && c_) pool_->put_back(std::move(c_));
  c_.reset();
}

sql_pool::lease sql_pool::take(std::string* error) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    returned_.wait(hold, [&] { return !idle_.empty() || open_count_ < max_; });
    if (!idle_.empty()) {
      std::unique_ptr<sql_connection> c = std::move(idle_.back());
      idle_.pop_back();
      return lease(this, std::move(c));
    }
    ++open_count_;  // a place taken for the connection made below, outside the lock
  }
  std::unique_ptr<sql_connection> c = open_(error);
  if (!c) {
    std::lock_guard<std::mutex> hold(lock_);
    --open_count_;
    returned_.notify_one();
    return lease();
  }
  return lease(this, std::move(c));
}

void sql_pool::put_back(std::unique_ptr<sql_connection> c) {
  std::vector<std::unique_ptr<sql_connection>> dropped;  // closed after the lock is released
  std::lock_guard<std::mutex> hold(lock_);
  if (c->healthy()) {
    idle_.push_back(std::move(c));
  } else {
    // A broken link means the server went away: the idle connections to
    // it are stale as well, and the next callers connect afresh.
    dropped.push_back(std::move(c));
    for (auto& idle : idle_) dropped.push_back(std::move(idle));
    idle_.clear();
    open_count_ -= dropped.size();
  }
  returned_.notify_all();
}
