// The matching worker: the thread that fills pending orders against the
// replayed ticks while the run mode is trading, and the two named
// auto-reset events through which anyone asks it for a pass and learns
// that one has ended:
//   "event_trade_timeout"  wakes the worker (it waits at most 5,000 ms on it)
//   "event_trade_refresh"  set by the worker after each pass
// One iteration: sleep 100 ms, reset the refresh event, wait on the timeout
// event, run one matching pass (matching_pass.h), set the refresh event;
// the loop ends after the pass that finds worker_stop set. A pass that
// throws is over (one debug line) and the loop goes on: nothing leaves the
// thread.
#pragma once

// The events' names.
inline constexpr const char* event_trade_timeout = "event_trade_timeout";
inline constexpr const char* event_trade_refresh = "event_trade_refresh";

// True while a worker thread exists (trading mode was entered).
bool matching_worker_running();

// Starts the worker (worker_stop cleared first) and returns once its thread
// runs: true then, and when one runs already. False when no thread could be
// made; nothing runs then and run_matching_now answers at once. Before the
// thread starts, available cash is brought in step with the pending orders
// (reconcile_available_cash, order_book.h).
bool start_matching_worker();

// Sets worker_stop, wakes the worker for its last pass, waits without limit
// for the thread to end and forgets it. Call holding no lock (the worker takes
// orders_lock for its pass). Does nothing when none runs.
void stop_matching_worker();

// One matching pass while the worker runs, on the caller's thread and at
// once (passes exclude one another through orders_lock); "event_trade_refresh"
// is set after it, as after the worker's own passes. Does nothing when no
// worker runs, or when the worker itself calls it. Call from any thread
// holding no lock, or only orders_lock.
void run_matching_now();
