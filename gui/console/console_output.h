// console_output: the lines the person at the console reads. Texts come in
// GBK (the system's own and this module's literals) and go out as UTF-8.
// Each line is written whole, one writer at a time, from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class console_output {
 public:
  using sink = std::function<void(const std::string& utf8_line)>;

  // Writes to the file descriptor (standard output in the module).
  explicit console_output(int fd);
  // Hands each converted line (with its '\n') to `s`; for tests.
  explicit console_output(sink s);

  void line(const std::string& gbk);
  // Text without a line end (a prompt).
  void text(const std::string& gbk);
  // Consecutive lines, not interleaved with other writers' lines.
  void lines(const std::vector<std::string>& gbk);

 private:
  void write_locked(const std::string& utf8);

  int fd_ = -1;
  sink sink_;
  std::mutex lock_;
};
