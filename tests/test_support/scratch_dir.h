// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace test_support {

class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  // The directory, ending with '/'.
  const std::string& path() const { return path_; }
  // path() + relative
  std::string operator/(const std::string& relative) const { return path_ + relative; }

  // Writes a file (directories on the way are made); `mode` e.g. 0755 for scripts.
  void write(const std::string& relative, const std::string& content, unsigned mode = 0644) const;
  // The content of a file, empty when missing.
  std::string read(const std::string& relative) const;
  // Whether anything exists at an absolute path.
  static bool exists_at(const std::string& path);

 private:
  std::string path_;
};

// The build's program directory (where center, launch and the modules land).
std::string build_program_dir();
// The directory of the test executables.
std::string test_bin_dir();

}  // namespace test_support
