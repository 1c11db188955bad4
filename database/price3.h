// price3: a price in 3 bytes, yuan (u16) then cents (u8, 0-99).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct price3 {
  std::uint16_t yuan;
  std::uint8_t cents;

  static constexpr price3 make(unsigned yuan, unsigned cents) {
    return price3{static_cast<std::uint16_t>(yuan), static_cast<std::uint8_t>(cents)};
  }
  // `value` must lie in 0 .. 6,553,599 (65535.99 yuan).
  static constexpr price3 from_cents(std::int64_t value) {
    return price3{static_cast<std::uint16_t>(value / 100), static_cast<std::uint8_t>(value % 100)};
  }
  constexpr std::int64_t in_cents() const { return std::int64_t(yuan) * 100 + cents; }
  constexpr bool is_zero() const { return yuan == 0 && cents == 0; }

  // Orders by yuan, then by cents.
  friend constexpr auto operator<=>(const price3& a, const price3& b) {
    if (auto c = a.yuan <=> b.yuan; c != 0) return c;
    return a.cents <=> b.cents;
  }
  friend constexpr bool operator==(const price3& a, const price3& b) {
    return a.yuan == b.yuan && a.cents == b.cents;
  }
};
#pragma pack(pop)

static_assert(sizeof(price3) == 3);

// Folds a traded price into a high and low (a bar's, a quote's): a zero
// high or low takes the price first, and a zero price (no trade) changes
// nothing.
constexpr void fold_price(price3& high, price3& low, price3 price) {
  if (price.is_zero()) return;
  if (high.is_zero() || price > high) high = price;
  if (low.is_zero() || price < low) low = price;
}
static_assert(offsetof(price3, cents) == 2);
