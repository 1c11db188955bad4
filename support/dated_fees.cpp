#include "support/dated_fees.h"

namespace {

// Each row: when it began and who published it. Rates the row's source
// states; a row whose date or rate could not be checked against a
// published text says so. The transfer fee before 2015-08-01 was charged
// by Shanghai on the shares' face value (0.3 per mille) and by Shenzhen at
// 0.0255 per mille of the amount, from dates not checked here: the table
// charges none before that day.
constexpr dated_fee_row rows[] = {
    // 1991-10-10: 0.3% on both sides (Shanghai's start, Shenzhen lowered
    // from 0.6%). Date and rate from secondary accounts; the notice itself
    // was not checked.
    {19911010, 30, 0, 0},
    // 1997-05-12: raised to 0.5% on both sides (State Council decision
    // announced by the Ministry of Finance). Not checked against the
    // announcement.
    {19970512, 50, 0, 0},
    // 1998-06-12: lowered to 0.4% on both sides (Ministry of Finance / State
    // Taxation Administration). Not checked against the announcement.
    {19980612, 40, 0, 0},
    // 2001-11-16: lowered to 0.2% on both sides (Ministry of Finance). Not
    // checked against the announcement.
    {20011116, 20, 0, 0},
    // 2005-01-24: lowered to 0.1% on both sides (Ministry of Finance). Not
    // checked against the announcement.
    {20050124, 10, 0, 0},
    // 2007-05-30: raised to 0.3% on both sides (Ministry of Finance). Not
    // checked against the announcement.
    {20070530, 30, 0, 0},
    // 2008-04-24: lowered to 0.1% on both sides (Ministry of Finance / State
    // Taxation Administration). Not checked against the announcement.
    {20080424, 10, 0, 0},
    // 2008-09-19: 0.1% on the seller only (Ministry of Finance / State
    // Taxation Administration); checked against a secondary account.
    {20080919, 10, 1, 0},
    // 2015-08-01: China Securities Depository and Clearing's notice of
    // 2015-07: the A-share transfer fee becomes 0.02 per mille of the
    // amount on both sides in Shanghai and Shenzhen.
    {20150801, 10, 1, 200},
    // 2022-04-29: China Securities Depository and Clearing's notice of
    // 2022-04-28: transfer fee halved to 0.01 per mille of the amount on
    // both sides.
    {20220429, 10, 1, 100},
    // 2023-08-28: stamp tax halved to 0.05%, sellers only (Ministry of
    // Finance / State Taxation Administration announcement 2023 No. 39).
    // Not checked against the announcement's text here.
    {20230828, 5, 1, 100},
};

}  // namespace

const dated_fee_row* dated_fee_rows(int* count) {
  if (count) *count = int(sizeof rows / sizeof rows[0]);
  return rows;
}

const dated_fee_row& dated_fees_on(std::uint32_t yyyymmdd) {
  const dated_fee_row* found = &rows[0];
  for (const dated_fee_row& r : rows)
    if (r.from <= yyyymmdd) found = &r;
  return *found;
}

trade_rates with_dated_fees(trade_rates rates, std::uint32_t yyyymmdd) {
  const dated_fee_row& r = dated_fees_on(yyyymmdd);
  rates.stamp_tax_rate = r.stamp_tax_rate;
  rates.stamp_tax_sell_only = r.stamp_tax_sell_only;
  rates.transfer_fee_rate = r.transfer_fee_rate;
  return rates;
}
