// One matching pass over the pending orders: what the matching worker does
// each time it wakes.
#pragma once

// First hands the handles of the pending orders' stocks that are not loaded
// to the replay clock (schedule slot 33), holding orders_lock only to list
// them: a load (and its downloads) runs outside it. Then takes orders_lock
// for the whole pass. With the replay moment `now` (from the replay clock;
// without one the pass does nothing), each pending order whose stock is
// loaded, in list order, runs the matching rule over the stock's ticks of the day up
// to `now`, holding stocks_lock while it reads them; a filled order leaves
// the pending orders (the next one moves into its place), the orders file is
// written and the fill is booked (apply_fill). At 15:00:00 (trading seconds
// 14400) every order still pending is cancelled (cancel_all_orders).
// Call holding no lock of the stocks.
void run_matching_pass();
