#include "database/matching_worker.h"

#include <atomic>

// Orders are not matched yet: entering trading mode records that a worker
// would run, so that leaving it takes the same path it will take then.
namespace {
std::atomic<bool> g_running{false};
}

bool matching_worker_running() { return g_running.load(); }
void start_matching_worker() { g_running = true; }
void stop_matching_worker() { g_running = false; }
