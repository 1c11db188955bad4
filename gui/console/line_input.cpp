#include "gui/console/line_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr int poll_ms = 100;
}

bool line_input::next_line(std::string* line) {
  while (!stop_) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      *line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (end_) {
      if (pending_.empty()) return false;
      *line = pending_;
      pending_.clear();
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, poll_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    char buffer[4096];
    const ssize_t n = ready < 0 ? 0 : ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      end_ = true;  // closed, or an error that will not go away
      continue;
    }
    pending_.append(buffer, std::size_t(n));
  }
  return false;
}
