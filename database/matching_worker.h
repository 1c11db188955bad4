// The matching worker: the thread that fills pending orders against the
// replayed ticks while the run mode is trading.
#pragma once

// True while a worker thread exists (trading mode was entered).
bool matching_worker_running();
// Starts the worker (worker_stop cleared first). Does nothing when one runs.
void start_matching_worker();
// Sets worker_stop, runs one last matching pass, waits without limit for
// the thread to end and forgets it. Call holding no lock. Does nothing when
// none runs.
void stop_matching_worker();
