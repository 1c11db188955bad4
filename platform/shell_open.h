// Opening a web address in the person's browser.
#pragma once

#include <string>

namespace platform {

// Hands an "http://" or "https://" address to the desktop's opener
// (xdg-open, run without a shell). Anything else is refused. True when the
// opener was started; its outcome is not awaited.
bool shell_open(const std::string& url) noexcept;

}  // namespace platform
