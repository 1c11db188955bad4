/*
 * Locates the running program through the /proc/self/exe link and derives its directory from that,
 * unless an environment variable names another.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string executable_path() noexcept {
  try {
    std::string buffer(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts silently, so a result that fills the buffer may be incomplete and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::string();
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  } catch (...) {
    return std::string();
  }
}

std::string program_dir() noexcept {
  try {
    const char* override_dir = std::getenv("TARSEL_PROGRAM_DIR");
    std::string dir;
    if (override_dir && *override_dir) {
      dir = override_dir;
    } else {
      dir = executable_path();
      std::size_t slash = dir.rfind('/');
      if (slash == std::string::npos) return std::string();
      dir.resize(slash);
    }
    // For "/tool" the cut leaves an empty string, which becomes "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
  } catch (...) {
    return std::string();
  }
}

}  // namespace platform
