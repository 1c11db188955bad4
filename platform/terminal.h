// Whether the program's standard streams reach a person's terminal (a
// progress bar is drawn only there, never into a file or a pipe).
#pragma once

namespace platform {

// True when standard error is a terminal.
bool stderr_is_terminal() noexcept;

}  // namespace platform
