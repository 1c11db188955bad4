#include "database/account/account_ranges.h"

#include "database/cost_settings.h"

#include <utility>

const account_range& range_of(account_value value) {
  for (const account_range& r : account_ranges)
    if (r.value == value) return r;
  return account_ranges[0];  // every value has its row; not reached
}

bool in_account_range(account_value value, std::int64_t v, int calendar_days) {
  const account_range& r = range_of(value);
  std::int64_t high = r.high;
  if (value == account_value::day_index) high = calendar_days > 0 ? calendar_days - 1 : INT32_MAX;
  return v >= r.low && v <= high;
}

bool rates_fit_together(std::int64_t commission_rate, std::int64_t stamp_tax_rate) {
  return commission_rate + stamp_tax_rate < 10000;
}

std::string costs_out_of_range(const cost_settings& costs) {
  const std::pair<account_value, std::int64_t> values[] = {
      {account_value::min_commission, costs.min_commission},
      {account_value::transfer_fee_rate, costs.transfer_fee_rate},
      {account_value::fees_by_date, costs.fees_by_date},
  };
  for (const auto& [value, v] : values)
    if (!in_account_range(value, v)) return std::string(range_of(value).what) + " " + std::to_string(v) + " 超出范围";
  return std::string();
}
