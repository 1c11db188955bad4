#include "signin/market_sets.h"

#include <mutex>

namespace {

// The market lookup lock belongs to the module, not to an instance.
std::mutex& market_lookup_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void market_sets::add(market_number market, std::int32_t code) {
  std::lock_guard<std::mutex> guard(market_lookup_lock());
  switch (market) {
    case MARKET_SHANGHAI: sh_.insert(code); break;
    case MARKET_SHENZHEN: sz_.insert(code); break;
    case MARKET_INDEX: zs_.insert(code); break;
    case MARKET_NONE: break;
  }
}

market_number market_sets::market_of(std::int32_t code) const {
  std::lock_guard<std::mutex> guard(market_lookup_lock());
  if (sh_.count(code)) return MARKET_SHANGHAI;
  if (sz_.count(code)) return MARKET_SHENZHEN;
  if (zs_.count(code)) return MARKET_INDEX;
  return MARKET_NONE;
}
