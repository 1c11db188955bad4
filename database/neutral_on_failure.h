// The module's edge: nothing is thrown out of an operation table slot, an
// on_message or a thread of the module. Whatever a body throws (an
// allocation, a std::system_error of a thread or a lock, anything a peer
// lets out) ends here; the caller gets the operation's neutral failure and
// one debug line names the operation.
#pragma once

#include <exception>

#include "database/account/account_notices.h"
#include "platform/debug_trace.h"

namespace database_edge {

// How deep this thread is inside the module's edges: the messages the
// account queued are shown when the outermost one returns, holding none of
// the module's locks.
inline thread_local int depth = 0;

struct edge_scope {
  edge_scope() { ++depth; }
  ~edge_scope() {
    if (--depth == 0) account_notices::show_waiting();
  }
};

inline void trace_failure(const char* operation) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    platform::debug_trace("[database] %s failed: %s", operation, e.what());
  } catch (...) {
    platform::debug_trace("[database] %s failed", operation);
  }
}

// Answers body() or, when it throws, `failure`.
template <typename Result, typename Body>
Result answer_or(const char* operation, Result failure, Body&& body) noexcept {
  edge_scope edge;
  try {
    return body();
  } catch (...) {
    trace_failure(operation);
    return failure;
  }
}

// Runs body(); when it throws, the operation simply ends.
template <typename Body>
void run(const char* operation, Body&& body) noexcept {
  edge_scope edge;
  try {
    body();
  } catch (...) {
    trace_failure(operation);
  }
}

// For the operations that answer a new buffer and its count: when body()
// throws, null and a count of 0.
template <typename Element, typename Body>
Element* buffer_or_none(const char* operation, int* count, Body&& body) noexcept {
  edge_scope edge;
  try {
    return body();
  } catch (...) {
    trace_failure(operation);
    if (count) *count = 0;
    return nullptr;
  }
}

}  // namespace database_edge
