#include "gui/console/console_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/text_encoding.h"

console_output::console_output(int fd) : fd_(fd) {}

console_output::console_output(sink s) : sink_(std::move(s)) {}

void console_output::line(const std::string& gbk) { lines({gbk}); }

void console_output::text(const std::string& gbk) {
  const std::string utf8 = platform::gbk_to_utf8(gbk);
  std::lock_guard<std::mutex> guard(lock_);
  write_locked(utf8);
}

void console_output::lines(const std::vector<std::string>& gbk) {
  std::string text;
  for (const std::string& l : gbk) text += platform::gbk_to_utf8(l) + "\n";
  std::lock_guard<std::mutex> guard(lock_);
  write_locked(text);
}

void console_output::write_locked(const std::string& utf8) {
  if (sink_) {
    sink_(utf8);
    return;
  }
  std::size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t n = ::write(fd_, utf8.data() + done, utf8.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away: nothing more to show
    done += std::size_t(n);
  }
}
