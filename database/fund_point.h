// fund_point: total assets in cents at the close of one trading day.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct fund_point {
  std::int64_t total_assets;
};
#pragma pack(pop)

static_assert(sizeof(fund_point) == 8);
