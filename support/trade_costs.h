// What a trade costs the simulated account, in cents: the one place where
// the account (placement, the fill's refund, the day's reconciliation) and
// every front end (the largest buyable volume) compute a buy's reservation,
// so that what the front end offers is exactly what the account accepts.
//
// Rates are in 1/10000 of the trade amount. Every product is computed in
// 128 bits: a price of 65535.99 yuan times 2^31 shares times a rate of
// 10000 does not fit 64 bits. Results are clamped to the int64 range.
#pragma once

#include <cstdint>

struct trade_rates {
  std::int32_t commission_rate = 0;
  std::int32_t stamp_tax_rate = 0;
  std::int32_t stamp_tax_sell_only = 1;  // 1: only sells pay stamp tax
  std::int64_t min_commission = 0;       // cents; a trade's commission is at least this (0: none)
  std::int32_t transfer_fee_rate = 0;    // 1/10,000,000 of the amount, both sides (0: none)
};

// What a fill of trade amount `amount` is charged, in cents, each part
// truncated toward zero: the commission (raised to the minimum when the
// rate gives less), the stamp tax (sells always; buys when
// stamp_tax_sell_only is not 1), the transfer fee (both sides).
struct trade_charges {
  std::int64_t commission = 0;
  std::int64_t stamp_tax = 0;
  std::int64_t transfer_fee = 0;
  std::int64_t total() const { return commission + stamp_tax + transfer_fee; }
};
trade_charges charges_of(std::int64_t amount, bool sell, const trade_rates& rates);

// rate / 10,000,000 of `amount`, truncated toward zero: the transfer fee.
std::int64_t transfer_fee_of(std::int64_t amount, std::int32_t rate);

// rate / 10000 of `amount`, truncated toward zero: what a fill is charged.
std::int64_t charged_share(std::int32_t rate, std::int64_t amount);

// What placing a buy of order value `value` (limit in cents times volume)
// holds back from available cash: the value, the commission rounded up and
// the stamp tax when buys pay it, the minimum commission when the rate
// gives less, and the transfer fee. A fill at the limit or better never costs
// more, so the fill's refund of the difference is never negative.
std::int64_t buy_reservation(std::int64_t value, const trade_rates& rates);

// The largest volume, a multiple of `lot` (> 0), whose buy reservation at
// `price_cents` fits `available_cash`; 0 when none does or the price is not
// positive.
std::int64_t largest_buyable_volume(std::int64_t available_cash, std::int64_t price_cents, const trade_rates& rates,
                                    std::int64_t lot);

// What a sale of trade amount `amount` brings in once the fill's charges
// are paid: the amount less the commission (at least the minimum), the
// stamp tax (a sale always pays it) and the transfer fee, each as a fill
// charges it. Below 0 when the minimum exceeds a small sale's amount.
std::int64_t sale_proceeds(std::int64_t amount, const trade_rates& rates);

// The break-even price of a position: the lowest price in cents (the 0.01
// grid, up to 65535.99 yuan) at which selling all `shares` brings in at
// least `cost` cents as a fill charges it. 0 when any price does (a cost of
// 0 or less); -1 when no price does, or `shares` is not positive.
std::int64_t break_even_price(std::int64_t cost, std::int64_t shares, const trade_rates& rates);
