// Diagnostic lines. Off by default. TARSEL_DEBUG=1 writes each line to
// standard error; TARSEL_DEBUG=<path> appends it to that file. Tests install
// a sink of their own.
#pragma once

namespace platform {

// Formats like printf into a 1,024-byte buffer (longer output is cut to
// 1,023 characters) and hands the line to the sink.
void debug_trace(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// Receives each formatted line (without added newline). Called on the
// thread that traced; must be thread-safe.
using debug_sink = void (*)(void* context, const char* line);

// Installs a sink (null restores the TARSEL_DEBUG default). Process-wide.
void set_debug_sink(debug_sink sink, void* context) noexcept;

}  // namespace platform
