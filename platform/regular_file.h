// Opening a file that must be a plain file: something else under its name
// (a FIFO, a device, a directory, a symbolic link in the last place) is
// never opened in a way that could block, read from it or write through it.
//
// open_regular_file is the one way the person's own files in the data
// directory (the account files and the program's files beside them) are
// opened, for reading and for writing alike; read_regular_file reads
// through it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class regular_read { done, missing, not_regular, too_large, failed };

enum class regular_access {
  read,        // read only
  write,       // read and write an existing file
  create,      // read and write, made (mode 0600, nobody else's to read) when missing
};

// Opens `path` without following a link in its last component and without
// blocking, then checks the open handle: `done` with `*fd` set (the caller
// closes it) only for a regular file. A link there, or anything but a
// regular file, is `not_regular`; a missing file (or directory on the way)
// is `missing`; any other failure is `failed`, with the system's error in
// `*error` when it is not null.
regular_read open_regular_file(const std::string& path, regular_access how, int* fd, int* error = nullptr) noexcept;

// Takes group and other access away from the regular file at `path`
// (opened as open_regular_file does, so a link there is left alone): true
// when it had some and now has none.
bool narrow_to_owner(const std::string& path) noexcept;

// Reads the whole of `path` into `*content` when it is a regular file of at
// most `max_bytes`, opened as open_regular_file does.
regular_read read_regular_file(const std::string& path, std::size_t max_bytes, std::string* content) noexcept;

}  // namespace platform
