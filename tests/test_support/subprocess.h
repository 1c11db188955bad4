// Running real programs from tests: start, feed standard input, collect
// standard output and standard error, wait with a time limit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct process_result {
  bool started = false;
  bool timed_out = false;  // the child was killed after the limit
  int exit_code = -1;      // -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct process_options {
  std::vector<std::string> args;                             // without the program itself
  std::map<std::string, std::optional<std::string>> env;     // set (value) or remove (nullopt)
  std::string working_dir;                                   // empty: the test's own
  std::string input;                                         // written to standard input, then closed
  bool keep_input_open = false;                              // leave standard input open until the child ends
  int timeout_ms = 20000;
};

// Runs `path` and waits for it (at most options.timeout_ms).
process_result run_process(const std::string& path, const process_options& options = {});

}  // namespace test_support
