// The matching worker's thread and its pass counters. A member of the
// module state (module_state.h); matching_worker.cpp alone reads and
// writes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct matching_worker_state {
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
