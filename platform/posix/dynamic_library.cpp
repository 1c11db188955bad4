/*
 * Wraps the dlopen family, passing the dlopen handle through as the opaque library pointer.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

library* load_library(const std::string& path, std::string* error) noexcept {
  try {
    // Clears any older error, so the text fetched below belongs to this dlopen call.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
      const char* why = dlerror();
      *error = why ? why : path + ": cannot be loaded";
    }
    return static_cast<library*>(handle);
  } catch (...) {
    return nullptr;
  }
}

void* find_symbol(library* lib, const char* name) noexcept {
  if (!lib || !name) return nullptr;
  return dlsym(lib, name);
}

void free_library(library* lib) noexcept {
  if (lib) dlclose(lib);
}

}  // namespace platform
