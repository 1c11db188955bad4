// The process's command line as one text.
#pragma once

#include <string>

namespace platform {

// The program path and its arguments joined with single blanks, as the
// process was started (so " -go" is found as a substring).
std::string command_line() noexcept;

}  // namespace platform
