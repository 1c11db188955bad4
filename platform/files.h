// Files and directories. Paths are byte strings with '/' separators.
#pragma once

#include <string>

namespace platform {

// True when something (a file or a directory) exists at `path`.
bool file_exists(const std::string& path) noexcept;

// Deletes the file; false when it could not be deleted (or did not exist).
bool delete_file(const std::string& path) noexcept;

// Creates one directory (mode 0755 before umask). False when it could not
// be created, also when it already exists.
bool create_directory(const std::string& path) noexcept;

// Creates every missing directory on the way to and including `path`.
// True when the directory exists afterwards.
bool create_directories(const std::string& path) noexcept;

// Replaces `to` by `from` in one step (same file system).
bool rename_file(const std::string& from, const std::string& to) noexcept;

// Reads the whole file into `out`. False when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::string* out) noexcept;

// The process's private temporary directory, ending with '/': made on first
// use with mode 0700 under $TMPDIR (or /tmp), removed with its contents at
// orderly exit. Fixed temporary names live there, so two processes never
// share them. Empty when it cannot be made.
const std::string& temp_dir() noexcept;

// Removes the private temporary directory with its contents now, if it was
// made: for a process about to end at once (terminate_process runs no exit
// handler). Nothing may use temp_dir() afterwards.
void discard_temp_dir() noexcept;

// Creates a new, empty, unique file in temp_dir() whose name begins with
// `prefix` and returns its path; empty on failure.
std::string make_temp_file(const char* prefix = "tmp") noexcept;

}  // namespace platform
