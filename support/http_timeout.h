// How long an HTTP transfer may go without progress before it is given up.
#pragma once

// Seconds from `[install] http_timeout` of "general.cfg" in the program
// directory, read anew on every call: whole seconds from 1 to 86,400 in
// plain decimal digits. Anything else (missing file or key, empty, "0",
// "-1", "5s", too large) gives 30. Never fails; thread-safe.
long http_timeout_seconds() noexcept;

// The same rule applied to a value's text (for the reader above and tests).
long parse_http_timeout(const char* text) noexcept;

// The longest one HTTP call may take as a whole (connecting, redirects and
// retries included): twice http_timeout_seconds(), read anew on every call.
long http_total_seconds() noexcept;
