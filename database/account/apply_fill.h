// The money and position effects of a trade on the simulated account:
// commission, stamp tax, cash, positions and the trade records.
//
// All amounts are computed in 64 bits: an order value is a price in cents
// times a share count, which passes 2^32 cents for large orders.
#pragma once

#include <cstdint>

#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/order_record.h"
#include "database/trade_record.h"
#include "support/trade_costs.h"

// The order's value: limit in cents times volume.
std::int64_t order_value(const order_record& order);

// What a pending buy holds back from available cash under `settings`'
// rates: its value with the commission and, when buys pay it, the stamp tax
// (support/trade_costs.h). Rates cannot change while orders are pending, so
// placement, cancellation, the fill and the reconciliation agree.
// With `costs`, the minimum commission and the transfer fee count too, and
// under fees_by_date the stamp tax and transfer fee of the placement's day.
std::int64_t buy_reservation_of(const order_record& order, const account_settings& settings,
                                const cost_settings& costs = no_broker_costs);
// What a pending order holds back from available cash: a buy its
// reservation; a sell what its charges at the limit exceed its amount by
// (a minimum commission above a small sale's amount), 0 for every other
// sale. A fill at the limit or better never needs more.
std::int64_t cash_held_by(const order_record& order, const account_settings& settings,
                          const cost_settings& costs = no_broker_costs);
// The rates a trade on `day`'s date is charged at: the settings' commission
// and the costs' minimum; the stamp tax and the transfer fee by the date's
// table under fees_by_date, else the settings' and the costs' own.
trade_rates rates_of(const account_settings& settings, const cost_settings& costs, const date_stamp& day);
// The rates of the account's own settings alone (every cost off).
trade_rates rates_of(const account_settings& settings);

// The cash change of a filled order at its fill_price under the rates of
// its fill's date (rates_of); stores the commission and stamp tax in the
// order and the transfer fee in `*transfer_fee` (may be null).
// Buy: -(amount + charges); sell: amount - charges. Only sells pay stamp
// tax when stamp_tax_sell_only is 1.
std::int64_t compute_cash_delta(order_record* order, const account_settings& settings,
                                const cost_settings& costs = no_broker_costs, std::int64_t* transfer_fee = nullptr);

// a + b, held at the int64 limits instead of overflowing (cash that a
// stored account holds near them must not wrap).
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

// Today's date on the computer's clock as a date key (trade_date).
std::uint32_t local_date_key();

// The trade record of a filled order whose cash change was `delta`.
trade_record trade_of(const order_record& order, std::int64_t delta);

// Books a filled order (fill_price and filled_at set, already out of the
// pending orders and the orders file) on the module's account: cash and
// available cash (a buy releases its reservation and pays its cost; the
// placement's checks keep both at 0 or above, so nothing is floored);
// the settings file; the trade appended to today's trades and
// to the history; the position (average price of a buy, removal at zero,
// T+0 availability) and the positions file. The caller holds orders_lock.
void apply_fill(order_record order);
