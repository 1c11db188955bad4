// cost_settings: a broker's costs beyond the account settings' rates, kept
// in memory for the signed-in user and stored as "costs_<user>.db" (one
// record, replaced whole). A missing file reads as every cost off, which is
// how an account made before the file was known is charged.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct cost_settings {
  std::int32_t min_commission;     // cents; 0: no minimum
  std::int32_t transfer_fee_rate;  // 1/10,000,000 of the amount, both sides
  std::uint8_t fees_by_date;       // 1: stamp tax and transfer fee by the replayed date
};
#pragma pack(pop)

static_assert(sizeof(cost_settings) == 9);

// Every cost off: the account's own arithmetic.
inline constexpr cost_settings no_broker_costs{0, 0, 0};
// A common broker's: at least 5.00 yuan a trade, transfer fee 0.001%, the
// stamp tax and transfer fee of the replayed date.
inline constexpr cost_settings broker_costs{500, 100, 1};
