#include "database/market_data/market_ranges.h"

bool ticks_within_market(const tick_record* ticks, std::size_t count, bool index) {
  std::int64_t volume = 0;
  std::int64_t amount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t v = ticks[i].volume;
    if (v < 0 || v > market_ranges::max_day_volume - volume) return false;
    volume += v;
    if (index) continue;
    const price3 price = ticks[i].price;
    const std::int64_t cents = price.in_cents();  // at most 6,553,599: the product stays in 64 bits
    const std::int64_t value = cents * v;
    if (value > market_ranges::max_day_amount_cents - amount) return false;
    amount += value;
  }
  return true;
}
