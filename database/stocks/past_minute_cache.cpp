#include "database/stocks/past_minute_cache.h"

std::string past_minute_cache::key_of(const std::string& market, std::int32_t code, date_key day) {
  return market + "/" + std::to_string(code) + "/" + std::to_string(day);
}

bool past_minute_cache::find(const std::string& market, std::int32_t code, date_key day,
                             std::vector<chart_bar>* bars) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = by_key_.find(key_of(market, code, day));
  if (found == by_key_.end()) return false;
  by_use_.splice(by_use_.begin(), by_use_, found->second);
  bars->insert(bars->end(), found->second->bars.begin(), found->second->bars.end());
  return true;
}

void past_minute_cache::keep(const std::string& market, std::int32_t code, date_key day,
                             const std::vector<chart_bar>& bars) {
  if (bars.size() > max_bars_) return;
  std::lock_guard<std::mutex> guard(lock_);
  std::string key = key_of(market, code, day);
  if (auto found = by_key_.find(key); found != by_key_.end()) {
    bars_ -= found->second->bars.size();
    by_use_.erase(found->second);
    by_key_.erase(found);
  }
  by_use_.push_front(entry{key, bars});
  by_key_.emplace(std::move(key), by_use_.begin());
  bars_ += bars.size();
  drop_oldest_while_full();
}

void past_minute_cache::drop_oldest_while_full() {
  while (bars_ > max_bars_ && !by_use_.empty()) {
    bars_ -= by_use_.back().bars.size();
    by_key_.erase(by_use_.back().key);
    by_use_.pop_back();
  }
}

void past_minute_cache::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  by_use_.clear();
  by_key_.clear();
  bars_ = 0;
}

std::size_t past_minute_cache::kept_bars() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bars_;
}

std::size_t past_minute_cache::kept_days() const {
  std::lock_guard<std::mutex> guard(lock_);
  return by_key_.size();
}
