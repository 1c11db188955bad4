#include "database/matching_worker.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "database/matching_pass.h"
#include "database/order_book.h"
#include "platform/named_event.h"
#include "platform/sleep.h"

namespace {

struct worker_state {
  std::mutex control;  // start and stop; never held by the worker thread
  std::thread thread;  // guarded by control
  std::atomic<bool> exists{false};       // `thread` holds a thread; read without `control`
  std::atomic<bool> alive{false};        // the thread runs its loop
  std::atomic<bool> worker_stop{false};  // the loop ends after the pass that reads it set
  std::atomic<std::thread::id> worker_id{};
  // Passes are numbered from 1; `started` is the number of the latest pass
  // begun, `finished` that of the latest pass ended.
  std::atomic<std::uint64_t> started{0};
  std::atomic<std::uint64_t> finished{0};
};

worker_state& the_worker() {
  static worker_state state;
  return state;
}

constexpr std::uint32_t pause_ms = 100;
constexpr std::uint32_t wake_timeout_ms = 5000;

void worker_loop() {
  worker_state& w = the_worker();
  // Held open for the thread's life, so that callers of run_matching_now
  // who open them by name meet the same two events.
  platform::named_event timeout(event_trade_timeout);
  platform::named_event refresh(event_trade_refresh);
  for (;;) {
    platform::sleep_ms(pause_ms);
    refresh.reset();
    timeout.wait(wake_timeout_ms);
    const std::uint64_t pass = w.started.load() + 1;
    w.started.store(pass);
    run_matching_pass();
    w.finished.store(pass);
    refresh.set();
    if (w.worker_stop.load()) break;
  }
  w.alive.store(false);
  refresh.set();  // anyone still waiting sees the end
}

}  // namespace

bool matching_worker_running() { return the_worker().exists.load(); }

void start_matching_worker() {
  worker_state& w = the_worker();
  std::lock_guard<std::mutex> guard(w.control);
  if (w.thread.joinable()) return;
  reconcile_available_cash();
  w.worker_stop.store(false);
  w.alive.store(true);
  w.thread = std::thread(worker_loop);
  w.worker_id.store(w.thread.get_id());
  w.exists.store(true);
}

void stop_matching_worker() {
  worker_state& w = the_worker();
  std::lock_guard<std::mutex> guard(w.control);
  if (!w.thread.joinable()) return;
  w.worker_stop.store(true);
  run_matching_now();
  w.thread.join();
  w.thread = std::thread();
  w.worker_id.store(std::thread::id());
  w.exists.store(false);
}

void run_matching_now() {
  worker_state& w = the_worker();
  if (!w.alive.load() || std::this_thread::get_id() == w.worker_id.load()) return;
  const std::uint64_t wanted = w.started.load() + 1;  // the first pass to begin after this call
  platform::named_event timeout(event_trade_timeout);
  platform::named_event refresh(event_trade_refresh);
  // Keep the wake-up signalled until the worker has taken it.
  for (;;) {
    timeout.set();
    platform::sleep_ms(1);
    if (!timeout.test()) break;
    if (!w.alive.load()) return;
  }
  // The refresh signal may be taken by another waiter, or be left over from
  // an earlier pass: the pass numbers decide, the bounded waits only pace.
  while (w.finished.load() < wanted && w.alive.load()) refresh.wait(pause_ms);
}
