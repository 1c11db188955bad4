// The valid ranges of the account's values: one table for the check of the
// stored account files and for the checks where a person enters values.
// A relation between two values (available shares <= shares held, available
// cash <= cash) is checked by the record's own check beside this table.
#pragma once

#include <cstdint>
#include <string>

enum class account_value {
  stock_code,   // code of a position, order or trade
  volume,       // shares of a position, order or trade, and available shares
  price_cents,  // the cents byte of a price
  cash,         // cash and available cash, cents
  rate,         // commission and stamp-tax rates, 1/10000
  t_plus_one,   // the T+1 switch (the stamp-tax switch takes any value)
  period_days,  // trading days in a period
  day_index,    // a calendar index: period start, current day, last closed day
  min_commission,     // the least commission of a trade, cents (costs file)
  transfer_fee_rate,  // transfer fee, 1/10,000,000 of the amount (costs file)
  fees_by_date,       // the fees-by-date switch (costs file)
};

struct account_range {
  account_value value;
  const char* what;  // GBK, for messages
  std::int64_t low;
  std::int64_t high;  // for day_index: the last index of the calendar in use
};

inline constexpr account_range account_ranges[] = {
    {account_value::stock_code, "股票代码", 1, 999999},
    {account_value::volume, "股数", 0, INT32_MAX},
    {account_value::price_cents, "价格的分", 0, 99},
    {account_value::cash, "资金", 0, INT64_MAX},
    {account_value::rate, "费率", 0, 10000},
    {account_value::t_plus_one, "T+1 开关", 0, 1},
    {account_value::period_days, "交易周期天数", 1, INT32_MAX},
    {account_value::day_index, "交易日序号", 0, 0},
    {account_value::min_commission, "最低佣金", 0, 100000},
    {account_value::transfer_fee_rate, "过户费率", 0, 10000},
    {account_value::fees_by_date, "按日期收费开关", 0, 1},
};

struct cost_settings;
// The first value of a costs record outside its range, as a reason in
// GBK; "" when the record is sound.
std::string costs_out_of_range(const cost_settings& costs);

const account_range& range_of(account_value value);

// Commission and stamp tax together take less than a sale's amount: at
// 10000 between them a sale would cost all it brings. The relation beside
// the rate's row, for every place that takes rates.
bool rates_fit_together(std::int64_t commission_rate, std::int64_t stamp_tax_rate);
inline constexpr const char* rates_together_reason = "佣金与印花税费率之和须小于 10000";

// Whether `v` lies in the range of `value`. Day indexes lie in 0 ..
// calendar_days - 1; with no calendar (calendar_days <= 0) any index
// outside 0 .. INT32_MAX fails and the rest passes, since there is nothing
// to hold them against.
bool in_account_range(account_value value, std::int64_t v, int calendar_days = 0);
