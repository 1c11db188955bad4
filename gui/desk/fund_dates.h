// fund_dates: the replay dates of the fund curve, "qxdates_<user>.db"
// beside the account files: one 12-byte record per fund-curve point,
// appended at each day's end after the database appended the point. The
// curve itself ("moneyqx") holds only figures; without these a review could
// not say which days they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The file of `user` in the program folder's data directory; "" when the
// name cannot name a file.
std::string fund_dates_path(const std::string& user);
// Every whole record, in file order (a torn last record is left out).
std::vector<fund_date_record> read_fund_dates(const std::string& user);
bool append_fund_date(const std::string& user, const fund_date_record& record);
void delete_fund_dates(const std::string& user);
