// account_settings: the simulated account's settings and balances, kept in
// memory for the signed-in user and stored as the settings file.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct account_settings {
  std::int64_t cash;                  // cents
  std::int64_t available_cash;        // cash less the reservations of pending buys, cents
  std::int32_t commission_rate;       // 1/10000 of the trade amount
  std::int32_t stamp_tax_rate;        // 1/10000 of the trade amount
  std::int32_t stamp_tax_sell_only;   // 1: only sells pay stamp tax
  std::uint8_t t_plus_one;            // 1: T+1, 0: T+0
  std::int32_t period_start_day;      // calendar index of the period's first day
  std::int32_t period_days;           // trading days in a period
  std::int32_t current_day;           // calendar index of the current replay day
  std::int32_t last_closed_day;       // calendar index of the day last closed
};
#pragma pack(pop)

static_assert(sizeof(account_settings) == 45);
static_assert(offsetof(account_settings, available_cash) == 8);
static_assert(offsetof(account_settings, commission_rate) == 16);
static_assert(offsetof(account_settings, stamp_tax_rate) == 20);
static_assert(offsetof(account_settings, stamp_tax_sell_only) == 24);
static_assert(offsetof(account_settings, t_plus_one) == 28);
static_assert(offsetof(account_settings, period_start_day) == 29);
static_assert(offsetof(account_settings, period_days) == 33);
static_assert(offsetof(account_settings, current_day) == 37);
static_assert(offsetof(account_settings, last_closed_day) == 41);

// The settings of a new or reset account; the three day indexes are the
// period's random start day.
inline constexpr account_settings default_account_settings(std::int32_t start_day) {
  return account_settings{10'000'000, 10'000'000, 20, 10, 1, 1, start_day, 3, start_day, start_day};
}
