// Files of fixed-size records with no header: the account files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace record_file {

// Reads size / record_size whole records (a trailing partial record is
// ignored) into `out`, replacing its content. False when the file cannot be
// opened or read; `out` is then unchanged.
bool read_all(const std::string& path, std::size_t record_size, std::vector<unsigned char>* out);

// Replaces the file's content by `size` bytes so that a crash at any moment
// leaves either the old or the new content (platform::replace_file: new
// file in the same directory, flushed, renamed, directory flushed). False
// when any step fails (the old file is then unchanged).
bool replace(const std::string& path, const void* data, std::size_t size);

// Appends one record in a single write, creating the file when missing.
bool append(const std::string& path, const void* data, std::size_t size);

template <typename T>
bool read_records(const std::string& path, std::vector<T>* out) {
  std::vector<unsigned char> bytes;
  if (!read_all(path, sizeof(T), &bytes)) return false;
  std::vector<T> records(bytes.size() / sizeof(T));
  if (!records.empty()) __builtin_memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
  out->swap(records);
  return true;
}

template <typename T>
bool replace_records(const std::string& path, const std::vector<T>& records) {
  return replace(path, records.data(), records.size() * sizeof(T));
}

}  // namespace record_file
