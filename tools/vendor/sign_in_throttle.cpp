#include "tools/vendor/sign_in_throttle.h"

#include <algorithm>

std::uint64_t sign_in_delay_ms(unsigned failures) {
  if (failures == 0) return 0;
  std::uint64_t delay = first_sign_in_delay_ms;
  for (unsigned i = 1; i < failures && delay < longest_sign_in_delay_ms; ++i) delay *= 2;
  return std::min(delay, longest_sign_in_delay_ms);
}

std::uint64_t sign_in_throttle::record(const std::string& name, const std::string& address, bool succeeded) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto key = std::make_pair(name, address);
  auto it = entries_.find(key);
  if (succeeded) {
    if (it == entries_.end()) return 0;
    const std::uint64_t delay = sign_in_delay_ms(it->second.failures);
    entries_.erase(it);
    return delay;
  }
  if (it == entries_.end()) {
    if (entries_.size() >= max_throttled_pairs) {
      auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                     [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
      entries_.erase(oldest);
    }
    it = entries_.emplace(key, entry{}).first;
  }
  if (it->second.failures < 64) ++it->second.failures;
  it->second.order = ++next_order_;
  return sign_in_delay_ms(it->second.failures);
}

unsigned sign_in_throttle::failures(const std::string& name, const std::string& address) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(std::make_pair(name, address));
  return it == entries_.end() ? 0 : it->second.failures;
}
