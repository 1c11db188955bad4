// The stamp tax and the transfer fee as they were charged on a date of the
// market's past: a table of their changes, each row in force from its date
// until the next row's. Used when an account charges fees by the replayed
// date (cost_settings.fees_by_date); otherwise the user's own rates apply.
#pragma once

#include <cstdint>

#include "support/trade_costs.h"

struct dated_fee_row {
  std::uint32_t from;               // yyyymmdd, the first day the row is in force
  std::int32_t stamp_tax_rate;      // 1/10000 of the amount
  std::int32_t stamp_tax_sell_only; // 1: only sells pay it
  std::int32_t transfer_fee_rate;   // 1/10,000,000 of the amount, both sides
};

// The rows, oldest first (dated_fees.cpp names each one's source).
const dated_fee_row* dated_fee_rows(int* count);

// The row in force on `yyyymmdd`; the first row for a date before it.
const dated_fee_row& dated_fees_on(std::uint32_t yyyymmdd);

// `rates` with the stamp tax, its sides and the transfer fee of the row in
// force on `yyyymmdd`; the commission and its minimum stay the user's.
trade_rates with_dated_fees(trade_rates rates, std::uint32_t yyyymmdd);
