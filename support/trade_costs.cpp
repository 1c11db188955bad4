#include "support/trade_costs.h"

#include <limits>

namespace {

std::int64_t clamp64(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

__int128 reservation_wide(__int128 value, const trade_rates& r) {
  __int128 total = value;
  __int128 commission = r.commission_rate > 0 ? (__int128(r.commission_rate) * value + 9999) / 10000 : 0;
  if (value > 0 && commission < r.min_commission) commission = r.min_commission;
  total += commission;
  // Truncated like the fill's: a fill's amount is at most the value.
  if (r.transfer_fee_rate > 0) total += __int128(r.transfer_fee_rate) * value / 10'000'000;
  if (r.stamp_tax_sell_only != 1 && r.stamp_tax_rate > 0) total += __int128(r.stamp_tax_rate) * value / 10000;
  return total;
}

}  // namespace

std::int64_t charged_share(std::int32_t rate, std::int64_t amount) {
  return clamp64(__int128(rate) * amount / 10000);
}

std::int64_t transfer_fee_of(std::int64_t amount, std::int32_t rate) {
  return clamp64(__int128(rate) * amount / 10'000'000);
}

trade_charges charges_of(std::int64_t amount, bool sell, const trade_rates& rates) {
  trade_charges c;
  c.commission = charged_share(rates.commission_rate, amount);
  if (amount > 0 && c.commission < rates.min_commission) c.commission = rates.min_commission;
  if (sell || rates.stamp_tax_sell_only != 1) c.stamp_tax = charged_share(rates.stamp_tax_rate, amount);
  c.transfer_fee = transfer_fee_of(amount, rates.transfer_fee_rate);
  return c;
}

std::int64_t buy_reservation(std::int64_t value, const trade_rates& rates) {
  if (value <= 0) return value;
  return clamp64(reservation_wide(value, rates));
}

std::int64_t largest_buyable_volume(std::int64_t available_cash, std::int64_t price_cents, const trade_rates& rates,
                                    std::int64_t lot) {
  if (price_cents <= 0 || lot <= 0 || available_cash <= 0) return 0;
  // The reservation grows with the volume: a binary search over whole lots,
  // starting from the upper bound the bare value allows.
  std::int64_t lo = 0, hi = available_cash / price_cents / lot;
  while (lo < hi) {
    // The midpoint rounds up so that lo = mid makes progress; rounded down, lo 0 and hi 1 would
    // loop forever once one lot fits.
    const std::int64_t mid = lo + (hi - lo + 1) / 2;
    if (reservation_wide(__int128(mid) * lot * price_cents, rates) <= available_cash)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo * lot;
}

std::int64_t sale_proceeds(std::int64_t amount, const trade_rates& rates) {
  const trade_charges c = charges_of(amount, true, rates);
  return clamp64(__int128(amount) - c.commission - c.stamp_tax - c.transfer_fee);
}

std::int64_t break_even_price(std::int64_t cost, std::int64_t shares, const trade_rates& rates) {
  if (shares <= 0) return -1;
  if (cost <= 0) return 0;
  constexpr std::int64_t highest = 6553599;  // a price3's largest price in cents
  auto enough = [&](std::int64_t price) { return sale_proceeds(clamp64(__int128(price) * shares), rates) >= cost; };
  if (!enough(highest)) return -1;
  // The proceeds grow with the price (the rates together stay below the
  // whole amount; a minimum commission only holds them flat): a binary search for the first price that is enough.
  std::int64_t lo = 1, hi = highest;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (enough(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}
