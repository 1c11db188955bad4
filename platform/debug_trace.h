// Diagnostic lines. Off by default. TARSEL_DEBUG=1 writes each line to
// standard error; TARSEL_DEBUG=<path> appends it to that file. Tests install
// a sink of their own.
//
// A trace that goes nowhere costs one test of a flag at the call site:
// platform::debug_trace(...) is a macro that calls the function only while
// tracing is on, so that a disabled trace neither formats, nor locks, nor
// evaluates its arguments (arguments must therefore have no side effects
// that the caller relies on).
#pragma once

#include <atomic>

namespace platform {

// Formats like printf into a 1,024-byte buffer (longer output is cut to
// 1,023 characters) and hands the line to the sink. Returns at once while
// tracing is off. Called through the macro below; (platform::debug_trace)
// names the function itself.
void debug_trace(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// Receives each formatted line (without added newline). Called on the
// thread that traced; must be thread-safe.
using debug_sink = void (*)(void* context, const char* line);

// Installs a sink (null restores the TARSEL_DEBUG default). Process-wide.
void set_debug_sink(debug_sink sink, void* context) noexcept;

// True while a sink is installed or TARSEL_DEBUG names a target (read once,
// when the platform library is loaded). Written by set_debug_sink only.
extern std::atomic<bool> debug_trace_active;

inline bool debug_trace_on() noexcept { return debug_trace_active.load(std::memory_order_relaxed); }

}  // namespace platform

// Keeps the spelling platform::debug_trace(...) for callers: the qualifier
// in front lands on debug_trace_on. Relaxed is enough for the flag: the
// sink itself is read under the trace lock.
#define debug_trace(...) debug_trace_on() ? (::platform::debug_trace)(__VA_ARGS__) : void()
