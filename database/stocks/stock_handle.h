// stock_handle: the handle of one stock code that the other modules hold
// and pass back to the database (slots 2, 4, 5, 7, 8, 32, 34).
//
// get_stock_handle makes one handle per code text and never removes or
// moves it, so its address stays valid for the life of the module. It is
// opaque to the other modules; the field order follows the 16-byte record
// of the original 32-bit product (data pointer, code text, requested flag)
// but the pointer has the width of this process's pointers.
#pragma once

#include <atomic>
#include <cstdint>

struct stock_data;

struct stock_handle {
  // The stock's data while it is loaded, else null. Written only while
  // holding stocks_lock (load_stock, free_all_fenshi_stock); dereference it
  // only while holding stocks_lock, under which the data is also freed.
  std::atomic<stock_data*> data{nullptr};
  // The code text, at most 7 characters, zero-terminated; fixed at creation.
  char code[8] = {};
  // 1 once the handle was looked up (every get_stock_handle sets it).
  std::atomic<std::uint8_t> requested{0};
  std::uint8_t reserved[3] = {};
};
