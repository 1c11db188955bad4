// The order book of the simulated account: placing and cancelling limit
// orders with their reservations (cash for a buy, shares for a sell), and
// the cancellations the account makes itself.
//
// The pending orders live in the module state (placement order), guarded by
// orders_lock; every change is written to the orders file at once, after the
// reservation it belongs to has been written (settings or positions). Orders
// are identified by placed_at: two stamps are equal when their six fields
// are. The order of the locks: module_state.h.
#pragma once

#include <cstdint>

#include "database/database_interface.h"  // ORDER_ACTION_
#include "database/order_record.h"

// Places (action 1) or cancels (action 2) an order; true on success.
// Refused (false, nothing changed) when the replay clock gives no moment or
// the stock has no data on the replay day. A placement stamps placed_at
// with the replay moment and tick_cursor -1 into the caller's record; a buy
// needs available cash of at least its value, a sell a position of the code
// with at least its volume available, and every order a positive volume;
// otherwise the message "挂单失败" is shown (with no lock held) and the
// answer is false. An order of another side is accepted and ignored.
// A cancellation removes every pending order whose placed_at equals the
// record's and gives each its own reservation back; false when none was
// pending. Call holding no lock or only orders_lock.
bool submit_order(order_record* order, int action);

// Cancels the one pending order at `position` (placement order, 0-based)
// when `order` is that order (code, side, limit, volume and placed_at
// equal: the cursor and the fill fields move while it waits), giving its
// reservation back; with position -1 and a null `order`, every pending
// order. One change of the account (account_change.h) either way. False,
// nothing changed, when the clock gives no moment, the order at that place
// is another (or none), nothing was pending, or the change was not written.
// Unlike a cancellation through submit_order it neither takes the other
// orders of the same second nor needs the stock's data on the replay day.
// Call holding no lock or only orders_lock.
bool cancel_pending_order(int position, const order_record* order);

// Cancels every pending order, giving each its reservation back, and
// empties today's trades (the day's buys become sellable in T+1). Takes
// orders_lock. Used at 15:00 and at the day's end.
void cancel_all_orders();

// Cancels the pending orders placed on another day than `day`, each giving
// its reservation back, as one change with whatever change the caller
// holds: an order lives for its replay day only. Caller holds orders_lock.
void drop_orders_of_other_days(const date_stamp& day);

// Cancels the pending orders of `code` (only its sells when `sells_only`),
// giving each its reservation back, before a forced sale of the position.
// Unlike a cancellation through submit_order this does not depend on the
// stock having data on the replay day. Takes orders_lock.
void cancel_orders_of_code(std::int32_t code, bool sells_only);

// Re-derives available cash from the account as the files hold it:
// cash less the value of every pending buy (floored at 0), and writes the
// settings file when that changed it. A crash between the write of a
// reservation and the write of the orders file, or orders dropped with
// their day, leave available cash out of step; the account is brought back
// in step when trading starts. Takes orders_lock.
void reconcile_available_cash();

// A copy of the pending orders in a new malloc'd buffer (null when none);
// `*count` gets their number. Takes orders_lock.
order_record* copy_pending_orders(int* count);
