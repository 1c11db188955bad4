/*
 * Keeps handles, which stay once made, and loaded stocks, which free_all discards together.
 * Handles are found by lower-cased text and stocks by code number; a handle leads to its stock
 * only after a caller has stored the data pointer. The handles lock guards the first collection,
 * while the second relies on locks its callers hold.
 */
#include "database/stocks/stock_cache.h"

#include <cctype>
#include <cstring>

namespace {

// The first 7 characters of a code text, as a handle keeps them.
std::string handle_text(const char* code) {
  return std::string(code, strnlen(code, 7));
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

stock_handle* stock_cache::handle_of(const char* code) {
  if (!code) return nullptr;
  const std::string text = handle_text(code);
  const std::string key = lower(text);
  std::lock_guard<std::mutex> guard(handles_lock_);
  auto found = by_code_.find(key);
  stock_handle* handle = nullptr;
  if (found != by_code_.end()) {
    handle = found->second;
  } else {
    // A deque leaves its elements in place when it grows at the end, so the pointers held in
    // by_code_ and by callers stay valid.
    handle = &handles_.emplace_back();
    std::memcpy(handle->code, text.data(), text.size());
    by_code_.emplace(key, handle);
  }
  handle->requested.store(1);
  return handle;
}

stock_data* stock_cache::find_loaded(std::int32_t code) const {
  for (const auto& stock : loaded_)
    if (stock->header.code == code) return stock.get();
  return nullptr;
}

stock_data* stock_cache::add_loaded(std::unique_ptr<stock_data> stock) {
  if (stock_data* listed = find_loaded(stock->header.code)) return listed;
  loaded_.push_back(std::move(stock));
  return loaded_.back().get();
}

void stock_cache::free_all() {
  {
    std::lock_guard<std::mutex> guard(handles_lock_);
    for (stock_handle& handle : handles_) handle.data.store(nullptr);
  }
  loaded_.clear();
}
