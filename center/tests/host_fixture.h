// A program directory made of the recording test modules, for host tests.
#pragma once

#include <string>
#include <vector>

#include "tests/test_support/scratch_dir.h"

class host_fixture {
 public:
  // Links recording_<i>.so as the module file of index i, for i = 1..6.
  host_fixture();

  const std::string& dir() const { return scratch_.path(); }
  std::string log_path() const { return scratch_ / "log"; }
  // Lines of the recording log.
  std::vector<std::string> log() const;

  // Replaces the module file of `index` by another test module or by a file
  // with `content` (when `test_module` is empty).
  void replace_module(unsigned index, const std::string& test_module, const std::string& content = "") const;
  void remove_module(unsigned index) const;

 private:
  test_support::scratch_dir scratch_;
};

// The tag the recording module writes for a thread: the field after "msg i code".
std::string thread_tag_of(const std::string& msg_line);
