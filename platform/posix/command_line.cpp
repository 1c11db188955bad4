#include "platform/command_line.h"

#include "platform/files.h"

namespace platform {

std::string command_line() noexcept {
  try {
    std::string raw;
    if (!read_whole_file("/proc/self/cmdline", &raw)) return std::string();
    // Arguments are NUL-terminated; join them with single blanks.
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    for (char& c : raw)
      if (c == '\0') c = ' ';
    return raw;
  } catch (...) {
    return std::string();
  }
}

}  // namespace platform
