// A real program running in the background for the length of a test, e.g.
// tarsel_vendor serve: started with its standard output on a pipe, so the
// test can wait for a line the program prints once it is ready.
//
//   running_program server(program_dir + "tarsel_vendor", {"serve", "--port", "0"});
//   std::string line = server.wait_for_line("listening on ");
//   ...
//   int status = server.stop();   // SIGTERM, then the exit code
//
// The destructor stops the program if the test did not. Not thread-safe.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tools_test {

class running_program {
 public:
  running_program(const std::string& path, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {});
  ~running_program();
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;

  bool started() const { return pid_ > 0; }
  // Its process id while it runs, -1 otherwise.
  int pid() const { return pid_; }

  // The first line of standard output that starts with `prefix` (without
  // its line end), waiting at most `timeout_ms`; empty when none came.
  std::string wait_for_line(const std::string& prefix, int timeout_ms = 10000);

  // Everything read from standard output so far (after wait_for_line, the
  // lines up to the one found).
  const std::string& output() const { return output_; }

  // Sends SIGTERM, waits (SIGKILL after 10 s) and answers the exit code,
  // -1 when it did not exit normally. Reads the rest of standard output.
  int stop();

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  std::string output_;
  std::size_t scanned_ = 0;
};

}  // namespace tools_test
