// The module's stocks: every handle ever made, and the loaded stocks.
//
// Locks (module_state.h, which gives their order):
//   - The handles list has a lock of its own; handle_of is thread-safe.
//   - The loaded-stocks list is changed only while holding loader_lock and
//     then stocks_lock, so holding either one is enough to read it.
//   - A loaded stock's fields (stock_data.h) and a handle's data pointer
//     are read and written while holding stocks_lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/stocks/stock_data.h"
#include "database/stocks/stock_handle.h"

class stock_cache {
 public:
  // The handle of a code text: compared case-insensitively over its first
  // 7 characters with the code texts of the handles made so far; a new
  // zero-filled handle is made for a new text. Sets the requested flag.
  // Null for a null text. Thread-safe.
  stock_handle* handle_of(const char* code);

  // The loaded stock with this code number, or null. The caller holds
  // stocks_lock or loader_lock.
  stock_data* find_loaded(std::int32_t code) const;
  // The loaded stocks in load order. The caller holds stocks_lock or
  // loader_lock.
  const std::vector<std::unique_ptr<stock_data>>& loaded() const { return loaded_; }

  // Lists `stock` unless a stock with its code is listed already; answers
  // the listed one (the new object is then freed). The caller holds
  // loader_lock and stocks_lock.
  stock_data* add_loaded(std::unique_ptr<stock_data> stock);

  // Clears every handle's data pointer and frees every loaded stock. The
  // caller holds loader_lock and stocks_lock.
  void free_all();

 private:
  mutable std::mutex handles_lock_;
  std::deque<stock_handle> handles_;                       // creation order; never shrinks
  std::unordered_map<std::string, stock_handle*> by_code_;  // lower-cased code text
  std::vector<std::unique_ptr<stock_data>> loaded_;
};
