// Where the running program lives.
#pragma once

#include <string>

namespace platform {

// Full path of the running executable; empty when it cannot be read.
std::string executable_path() noexcept;

// The program directory, ending with '/': $TARSEL_PROGRAM_DIR when set and
// not empty (tests, relocated installs), otherwise the directory of the
// executable. Read anew on every call.
std::string program_dir() noexcept;

}  // namespace platform
