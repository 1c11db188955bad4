#include "platform/file_faults.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files.h"

namespace platform::file_faults {

namespace {

long crash_step() {
  static const long at = [] {
    const char* v = std::getenv("TARSEL_TEST_CRASH_AT");
    return v && *v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  return at;
}

bool power_loss() {
  static const bool on = [] {
    const char* v = std::getenv("TARSEL_TEST_POWER_LOSS");
    return v && *v == '1';
  }();
  return on;
}

std::atomic<long> g_steps{0};
std::atomic<long> g_fail_from{0};
std::atomic<int> g_fail_error{0};

// What a power loss would take back: for each file changed since its last
// flush, the content it had on disk before (none: it did not exist).
struct unflushed {
  std::optional<std::string> durable;
  bool data = false;
  bool name = false;
};
std::mutex g_lock;
std::map<std::string, unflushed> g_unflushed;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Puts back the durable content of every unflushed file. Called at the
// crash only, with g_lock held.
void undo_unflushed() {
  for (const auto& [path, u] : g_unflushed) {
    if (!u.durable) {
      unlink(path.c_str());
      continue;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    const char* p = u.durable->data();
    std::size_t left = u.durable->size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= std::size_t(n);
    }
    close(fd);
  }
}

int injected_error() {
  const char* control = std::getenv("TARSEL_TEST_FAULT_FILE");
  if (!control || !*control) return 0;
  std::string said;
  if (!read_whole_file(control, &said)) return 0;
  if (said.rfind("ENOSPC", 0) == 0) return ENOSPC;
  if (said.rfind("EIO", 0) == 0) return EIO;
  return 0;
}

}  // namespace

int before_step(step kind, const std::string&) noexcept {
  const long n = ++g_steps;
  const long at = crash_step();
  if (at > 0 && n == at) {
    if (power_loss()) {
      std::lock_guard<std::mutex> guard(g_lock);
      undo_unflushed();
    }
    _Exit(86);
  }
  const long fail_from = g_fail_from.load();
  if (fail_from > 0 && n >= fail_from && g_fail_error.load() != 0) return g_fail_error.load();
  // Removals and renames need no space; the flushes and writes do.
  if (kind == step::remove || kind == step::rename) return 0;
  try {
    return injected_error();
  } catch (...) {
    return 0;
  }
}

void note_changing(const std::string& path, bool data_changes, bool name_changes) noexcept {
  if (!power_loss()) return;
  try {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_unflushed.find(path);
    if (found == g_unflushed.end()) {
      unflushed u;
      std::string content;
      if (read_whole_file(path, &content)) u.durable = std::move(content);
      found = g_unflushed.emplace(path, std::move(u)).first;
    }
    found->second.data = found->second.data || data_changes;
    found->second.name = found->second.name || name_changes;
  } catch (...) {
  }
}

void note_flushed(const std::string& path) noexcept {
  if (!power_loss()) return;
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_unflushed.find(path);
  if (found == g_unflushed.end()) return;
  found->second.data = false;
  if (!found->second.name) g_unflushed.erase(found);
}

void note_directory_flushed(const std::string& directory) noexcept {
  if (!power_loss()) return;
  try {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_unflushed.begin(); it != g_unflushed.end();) {
      if (directory_of(it->first) == directory) it->second.name = false;
      if (!it->second.name && !it->second.data)
        it = g_unflushed.erase(it);
      else
        ++it;
    }
  } catch (...) {
  }
}

long steps_taken() noexcept { return g_steps.load(); }

void fail_from_step(long step, int error) noexcept {
  g_fail_error = error;
  g_fail_from = step;
}

void lose_unflushed() noexcept {
  std::lock_guard<std::mutex> guard(g_lock);
  undo_unflushed();
  g_unflushed.clear();
}

}  // namespace platform::file_faults
