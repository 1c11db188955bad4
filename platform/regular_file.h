// Reading a file that must be a plain file: something else under its name
// (a FIFO, a device, a directory, a symbolic link in the last place) is
// never opened in a way that could block or read from it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class regular_read { done, missing, not_regular, too_large, failed };

// Reads the whole of `path` into `*content` when it is a regular file of at
// most `max_bytes`. The file is opened without blocking and without
// following a link in its last component, and checked on the open handle,
// so a FIFO put there is never waited on.
regular_read read_regular_file(const std::string& path, std::size_t max_bytes, std::string* content) noexcept;

}  // namespace platform
