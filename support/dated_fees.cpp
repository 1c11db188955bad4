#include "support/dated_fees.h"

namespace {

// Each row: when it began and who published it, as far as it could be
// checked against published accounts (news reports and tables quoting the
// announcements; no row was read in the announcement's own text). The
// transfer fee before 2015-08-01 (Shanghai by face value, Shenzhen by
// amount, from dates not found) is not charged: the table has none before
// that day. Rates are those of A shares; B shares differed from 1999.
constexpr dated_fee_row rows[] = {
    // 1991-10: Shanghai begins charging buyer and seller 0.3% each, Shenzhen
    // (0.6% since 1990) lowers to 0.3%. The month agrees across secondary
    // accounts (Xinhua's history of 2007-05-30, chinaacc.com); the day, the
    // 23rd, is one table's only. Before it the table applies this row too,
    // though Shanghai charged none and Shenzhen 0.6%.
    {19911023, 30, 0, 0},
    // 1997-05-12: raised from 0.3% to 0.5% on both sides (Xinhua's history;
    // one secondary table says 05-10). The announcement itself not seen.
    {19970512, 50, 0, 0},
    // 1998-06-12: lowered to 0.4% on both sides by the State Taxation
    // Administration (Xinhua's history).
    {19980612, 40, 0, 0},
    // 2001-11-16: lowered to 0.2% on both sides by the Ministry of Finance
    // (Xinhua's history).
    {20011116, 20, 0, 0},
    // 2005-01-24: lowered to 0.1% on both sides, the Ministry of Finance's
    // decision of 2005-01-23 (Xinhua's history, chinaacc.com).
    {20050124, 10, 0, 0},
    // 2007-05-30: raised to 0.3% on both sides, announced by the Ministry of
    // Finance the evening before (Xinhua, 2007-05-30).
    {20070530, 30, 0, 0},
    // 2008-04-24: lowered to 0.1% on both sides by the Ministry of Finance
    // (Xinhua via sohu.com, 2008-09-19).
    {20080424, 10, 0, 0},
    // 2008-09-19: 0.1% on the seller only, the buyer none (Ministry of
    // Finance / State Taxation Administration; secondary accounts).
    {20080919, 10, 1, 0},
    // 2015-08-01: China Securities Depository and Clearing's notice of
    // 2015-07: the A-share transfer fee, 0.3 per mille of the face value in
    // Shanghai and 0.0255 per mille of the amount in Shenzhen before, becomes
    // 0.02 per mille of the amount on both sides in both markets.
    {20150801, 10, 1, 200},
    // 2022-04-29: China Securities Depository and Clearing's announcement of
    // 2022-04-28: the transfer fee halved to 0.01 per mille of the amount on
    // both sides (Xinhua, 2022-04-28).
    {20220429, 10, 1, 100},
    // 2023-08-28: the stamp tax halved to 0.05%, sellers only, the joint
    // statement of the Ministry of Finance and the State Taxation
    // Administration of 2023-08-27 (AFP, The Times, 2023-08-27).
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
