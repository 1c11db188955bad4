// What the market can hold, for the values read from market data files.
//
// A record outside these bounds is damage, not data: the reader treats its
// file like an unreadable one (not kept, its failure remembered for the
// check interval), and the quote and the chart go on from what is sound.
// The bounds are wide (no trading day of any stock or index comes near
// them) and leave every sum the quote and the chart make inside 64 bits:
// 48 five-minute amounts of a day, or the daily amounts of a week, each
// scaled by 100 into 1/10000 yuan, stay below 5 * 10^18.
//
// One place for the bounds, so that a table of valid ranges for every value
// from outside can take them over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/bar_record.h"
#include "database/tick_record.h"

namespace market_ranges {

// Shares (index units for an index) traded in one trading day.
inline constexpr std::int64_t max_day_volume = 1'000'000'000'000;  // 10^12
// Cents traded in one trading day: 10^13 yuan.
inline constexpr std::int64_t max_day_amount_cents = 1'000'000'000'000'000;  // 10^15

}  // namespace market_ranges

// Whether the ticks of one day lie inside what the market can hold: no
// negative volume, the day's volume within max_day_volume and (for a stock;
// an index counts its amount by volume) the sum of price in cents x volume
// within max_day_amount_cents. Computed without overflow whatever the
// records hold.
bool ticks_within_market(const tick_record* ticks, std::size_t count, bool index);

// Whether a daily or five-minute bar lies inside what the market can hold:
// volume and amount from 0 to their bounds. The fields are packed: they are
// copied before use.
inline bool bar_within_market(const bar_record& bar) {
  const std::int64_t volume = bar.volume;
  const std::int64_t amount = bar.amount;
  return volume >= 0 && volume <= market_ranges::max_day_volume && amount >= 0 &&
         amount <= market_ranges::max_day_amount_cents;
}
