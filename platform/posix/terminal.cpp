#include "platform/terminal.h"

#include <unistd.h>

namespace platform {

bool stderr_is_terminal() noexcept { return isatty(STDERR_FILENO) == 1; }

}  // namespace platform
