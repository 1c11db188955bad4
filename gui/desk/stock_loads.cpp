#include "gui/desk/stock_loads.h"

stock_loads::stock_loads(finder find, std::function<void(const stock_day&)> on_done)
    : find_(std::move(find)), on_done_(std::move(on_done)) {}

stock_loads::~stock_loads() {
  stop();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    workers.swap(workers_);
  }
  for (std::thread& w : workers)
    if (w.joinable()) w.join();
}

stock_day stock_loads::ask(const std::string& code, std::uint32_t day, bool anew) {
  std::lock_guard<std::mutex> hold(lock_);
  const key k{code, day};
  if (known_.find(k) == known_.end()) {
    // Another day's findings are of no more use.
    for (auto old = known_.begin(); old != known_.end();)
      old = old->first.second != day && !old->second.queued ? known_.erase(old) : std::next(old);
  }
  entry& e = known_[k];
  e.last.code = code;
  e.last.day = day;
  if ((anew || !e.last.done) && !e.queued && !stopped_) {
    e.queued = true;
    waiting_.push_back(k);
    if (workers_.size() < std::size_t(load_worker_count) && waiting_.size() > std::size_t(idle_))
      workers_.emplace_back([this] { work(); });
    queued_.notify_one();
  }
  return e.last;
}

stock_day stock_loads::wait(const stock_day& seen, std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> hold(lock_);
  const key k{seen.code, seen.day};
  found_.wait_until(hold, until, [&] {
    auto it = known_.find(k);
    return stopped_ || it == known_.end() || it->second.last.finds > seen.finds || !it->second.queued;
  });
  auto it = known_.find(k);
  return it == known_.end() ? seen : it->second.last;
}

std::vector<std::string> stock_loads::coming() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> out;
  for (const auto& [k, e] : known_)
    if (e.queued) out.push_back(k.first);
  return out;
}

void stock_loads::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    for (const key& k : waiting_) known_[k].queued = false;
    waiting_.clear();
  }
  queued_.notify_all();
  found_.notify_all();
}

void stock_loads::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    ++idle_;
    queued_.wait(hold, [&] { return stopped_ || !waiting_.empty(); });
    --idle_;
    if (stopped_) return;
    const key k = waiting_.front();
    waiting_.pop_front();
    stock_day found{k.first, k.second};
    hold.unlock();
    try {
      find_(&found);
    } catch (...) {
      found.unavailable = true;
    }
    found.done = true;
    hold.lock();
    entry& e = known_[k];
    found.finds = e.last.finds + 1;
    e.last = found;
    e.queued = false;
    found_.notify_all();
    hold.unlock();
    try {
      if (on_done_) on_done_(found);
    } catch (...) {
    }
    hold.lock();
  }
}
