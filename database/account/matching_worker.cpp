#include "database/account/matching_worker.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>

#include "database/account/matching_pass.h"
#include "database/module_state.h"
#include "database/neutral_on_failure.h"
#include "database/account/order_book.h"
#include "platform/debug_trace.h"
#include "platform/named_event.h"
#include "platform/sleep.h"

namespace {

constexpr std::uint32_t pause_ms = 100;
constexpr std::uint32_t wake_timeout_ms = 5000;

// The thread's entry. It counts as alive from the moment it runs its loop,
// and says so (or that it cannot run) through `ready` before anything else.
// Nothing it runs may end it: a pass that throws is over, and the loop goes
// on; whatever else throws ends the loop as a stop would.
void worker_loop(std::promise<bool>* ready) {
  matching_worker_state& w = the_module().worker;
  try {
    // Held open for the thread's life, so that callers of run_matching_now
    // who open them by name meet the same two events.
    platform::named_event timeout(event_trade_timeout);
    platform::named_event refresh(event_trade_refresh);
    w.worker_id.store(std::this_thread::get_id());
    w.alive.store(true);
    ready->set_value(true);
    ready = nullptr;  // the starter's promise is gone once it has its answer
    for (;;) {
      platform::sleep_ms(pause_ms);
      refresh.reset();
      timeout.wait(wake_timeout_ms);
      const std::uint64_t pass = w.started.load() + 1;
      w.started.store(pass);
      database_edge::run("matching pass", [] { run_matching_pass(); });
      w.finished.store(pass);
      refresh.set();
      if (w.worker_stop.load()) break;
    }
    w.alive.store(false);
    refresh.set();  // anyone still waiting sees the end
  } catch (...) {
    database_edge::trace_failure("matching worker");
    w.alive.store(false);
    if (ready) ready->set_value(false);
  }
}

// Wakes the worker for the pass after which it reads worker_stop: keeps the
// wake-up signalled until the worker has taken it, then waits for that pass.
void wake_worker() {
  matching_worker_state& w = the_module().worker;
  if (!w.alive.load() || std::this_thread::get_id() == w.worker_id.load()) return;
  const std::uint64_t wanted = w.started.load() + 1;
  platform::named_event timeout(event_trade_timeout);
  platform::named_event refresh(event_trade_refresh);
  for (;;) {
    timeout.set();
    platform::sleep_ms(1);
    if (!timeout.test()) break;
    if (!w.alive.load()) return;
  }
  while (w.finished.load() < wanted && w.alive.load()) refresh.wait(pause_ms);
}

}  // namespace

bool matching_worker_running() { return the_module().worker.exists.load(); }

bool start_matching_worker() {
  matching_worker_state& w = the_module().worker;
  std::lock_guard<std::mutex> guard(w.control);
  if (w.thread.joinable()) return true;
  reconcile_available_cash();
  w.worker_stop.store(false);
  std::promise<bool> ready;
  std::future<bool> running = ready.get_future();
  try {
    w.thread = std::thread(worker_loop, &ready);
  } catch (const std::system_error& e) {
    platform::debug_trace("[database] no matching thread: %s", e.what());
    return false;
  }
  if (!running.get()) {  // the thread ended at once
    w.thread.join();
    w.worker_id.store(std::thread::id());
    w.thread = std::thread();
    return false;
  }
  w.exists.store(true);
  return true;
}

void stop_matching_worker() {
  matching_worker_state& w = the_module().worker;
  std::lock_guard<std::mutex> guard(w.control);
  if (!w.thread.joinable()) return;
  w.worker_stop.store(true);
  wake_worker();
  w.thread.join();
  w.thread = std::thread();
  w.worker_id.store(std::thread::id());
  w.exists.store(false);
}

void run_matching_now() {
  matching_worker_state& w = the_module().worker;
  if (!w.alive.load() || std::this_thread::get_id() == w.worker_id.load()) return;
  // The pass runs here, on the caller's thread, at once: a replay moving at
  // full speed asks for one every replayed minute and must not wait out the
  // worker's pause. Passes exclude one another through orders_lock.
  database_edge::run("matching pass", [] { run_matching_pass(); });
  platform::named_event(event_trade_refresh).set();  // as after any pass
}
