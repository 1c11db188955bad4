// Files of fixed-size records with no header: the account files, read
// here; they are written through the account store's changes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace record_file {

// Reads size / record_size whole records (a trailing partial record is
// ignored) into `out`, replacing its content. False when the file cannot be
// opened or read, and when it is a link or not a regular file
// (platform/regular_file.h); `out` is then unchanged.
bool read_all(const std::string& path, std::size_t record_size, std::vector<unsigned char>* out);

}  // namespace record_file
