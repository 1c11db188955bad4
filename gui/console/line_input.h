// line_input: lines from a file descriptor (standard input in the module),
// read by polling so that stop() ends a wait within about 100 ms even while
// nobody types. One reader thread at a time; stop() from any thread.
#pragma once

#include <atomic>
#include <string>

class line_input {
 public:
  explicit line_input(int fd) : fd_(fd) {}

  // The next line without its "\n" or "\r\n". False at the end of the
  // input (a last line without a line end is answered first) and once
  // stop() was called.
  bool next_line(std::string* line);
  void stop() { stop_ = true; }
  bool stopped() const { return stop_; }
  // True once the end of the input was reached.
  bool at_end() const { return end_; }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> end_{false};
  std::string pending_;
};
