// fund_date_record: the replay date of one fund-curve point,
// "qxdates_<user>.db" beside the account files, one 12-byte record per
// point in the same order, appended in the same change as its point. The
// curve itself ("moneyqx") holds only figures; without these a review could
// not say which days they were.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct fund_date_record {
  std::int32_t point;         // the fund-curve point it dates (0-based)
  std::uint32_t date_key;     // the closed replay day, year x 65536 + month x 256 + day
  std::int32_t period_start;  // calendar index of the first day of that day's trading period
};
#pragma pack(pop)

static_assert(sizeof(fund_date_record) == 12);
static_assert(offsetof(fund_date_record, date_key) == 4);
static_assert(offsetof(fund_date_record, period_start) == 8);
