/*
 * Loads a module and looks up its two exports; if loading fails both stay null and loaded()
 * answers false.
 */
#include "tests/fakes/module_library.h"

#include "tests/test_support/scratch_dir.h"

module_library::module_library(const std::string& file, std::string dir) {
  // `dir` must end with a separator, as the file name is appended directly.
  if (dir.empty()) dir = test_support::build_program_dir();
  library_ = platform::load_library(dir + file, &error_);
  if (!library_) return;
  open_ = reinterpret_cast<open_instance_fn>(platform::find_symbol(library_, open_instance_export));
  close_ = reinterpret_cast<close_instance_fn>(platform::find_symbol(library_, close_instance_export));
}

// Close instances first: their code is unloaded here.
module_library::~module_library() { platform::free_library(library_); }
