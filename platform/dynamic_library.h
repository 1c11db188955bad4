// Loading shared libraries (module files) by path.
#pragma once

#include <string>

namespace platform {

// Opaque handle of a loaded library.
struct library;

// Loads the shared library at `path` with every symbol resolved now and
// kept local to it. Returns null on failure; when `error` is given it
// receives the loader's own reason (which names the file).
library* load_library(const std::string& path, std::string* error = nullptr) noexcept;

// The address of the export `name`, or null when the library has none.
void* find_symbol(library* lib, const char* name) noexcept;

// Unloads the library. Null is allowed. The caller guarantees that no
// thread runs code of the library any more.
void free_library(library* lib) noexcept;

}  // namespace platform
