#include "platform/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

std::atomic<bool> debug_trace_active{false};

namespace {

std::mutex g_lock;
debug_sink g_sink = nullptr;
void* g_context = nullptr;

// The TARSEL_DEBUG default: read once; null target means off.
struct env_target {
  bool to_stderr = false;
  std::string path;
};

const env_target& target_from_env() {
  static const env_target target = [] {
    env_target t;
    const char* value = std::getenv("TARSEL_DEBUG");
    if (!value || !*value || std::strcmp(value, "0") == 0) return t;
    if (std::strcmp(value, "1") == 0)
      t.to_stderr = true;
    else
      t.path = value;
    return t;
  }();
  return target;
}

bool env_target_set() {
  const env_target& t = target_from_env();
  return t.to_stderr || !t.path.empty();
}

// TARSEL_DEBUG is read when the library is loaded, before any module can
// trace, so that the flag is right from the first line on.
[[maybe_unused]] const bool g_env_read = [] {
  if (env_target_set()) debug_trace_active.store(true, std::memory_order_relaxed);
  return true;
}();

void write_default(const char* line) {
  const env_target& t = target_from_env();
  if (!t.to_stderr && t.path.empty()) return;
  std::size_t length = std::strlen(line);
  bool newline = length == 0 || line[length - 1] != '\n';
  if (t.to_stderr) {
    std::fprintf(stderr, "%s%s", line, newline ? "\n" : "");
    return;
  }
  if (FILE* f = std::fopen(t.path.c_str(), "ae")) {
    std::fprintf(f, "%s%s", line, newline ? "\n" : "");
    std::fclose(f);
  }
}

}  // namespace

void(debug_trace)(const char* format, ...) noexcept {
  if (!debug_trace_on()) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  try {
    std::lock_guard<std::mutex> guard(g_lock);  // keeps lines whole and the sink stable
    if (g_sink)
      g_sink(g_context, buffer);
    else
      write_default(buffer);
  } catch (...) {
  }
}

void set_debug_sink(debug_sink sink, void* context) noexcept {
  std::lock_guard<std::mutex> guard(g_lock);
  g_sink = sink;
  g_context = context;
  debug_trace_active.store(sink != nullptr || env_target_set(), std::memory_order_relaxed);
}

}  // namespace platform
