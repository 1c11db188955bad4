// Files and directories. Paths are byte strings with '/' separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// True when something (a file or a directory) exists at `path`.
bool file_exists(const std::string& path) noexcept;

// Deletes the file; false when it could not be deleted (or did not exist).
bool delete_file(const std::string& path) noexcept;

// Creates one directory (mode 0755 before umask). False when it could not
// be created, also when it already exists.
bool create_directory(const std::string& path) noexcept;

// Creates every missing directory on the way to and including `path`, each
// with `mode` before umask. True when the directory exists afterwards.
bool create_directories(const std::string& path, unsigned mode = 0755) noexcept;

// The names of the entries of directory `path`, "." and ".." left out, in
// no particular order. False when the directory cannot be read.
bool list_directory(const std::string& path, std::vector<std::string>* names) noexcept;

// Replaces `to` by `from` in one step (same file system).
bool rename_file(const std::string& from, const std::string& to) noexcept;

// Replacing a file as a whole. Every writer that replaces a file follows
// the same durability rule, so that a crash at any moment leaves either the
// old or the whole new content under the name: the bytes go to a new file
// in the same directory (created exclusively, so it is nobody else's), that
// file is flushed to disk and renamed over the target, and the directory is
// flushed so that the rename itself survives. On any failure the target is
// untouched and the new file is removed.
//
// `mode` is the new file's permission bits (set exactly, not masked).
// Each step goes through the layer's file faults (file_faults.h); a failed
// directory flush after the rename is reported as a failure too, since the
// new content may not survive a power loss.
bool replace_file(const std::string& path, const void* data, std::size_t size, unsigned mode = 0644) noexcept;

// The same rule for a writer that streams its content: open() makes the new
// file beside `target`, write() appends to it, commit() flushes, renames and
// flushes the directory. Anything not committed (a failed step, discard(),
// the destructor) removes the new file and leaves the target as it was.
// One owner; not shared between threads.
class file_replacement {
 public:
  explicit file_replacement(std::string target, unsigned mode = 0644) noexcept;
  ~file_replacement();
  file_replacement(const file_replacement&) = delete;
  file_replacement& operator=(const file_replacement&) = delete;

  // Makes the new file; true when it is open (also when it already was).
  bool open() noexcept;
  bool is_open() const noexcept { return fd_ >= 0; }
  // Appends `size` bytes; false when the file is not open or a write fails.
  bool write(const void* data, std::size_t size) noexcept;
  // Puts the new file in place of the target; false (new file removed)
  // when it is not open or a step fails.
  bool commit() noexcept;
  // Removes the new file, if any.
  void discard() noexcept;
  // The system's error number of the step that failed last; 0 when none.
  int error() const noexcept { return error_; }

 private:
  bool fail(int error) noexcept;

  std::string target_;
  std::string temp_;
  unsigned mode_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  int error_ = 0;
};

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
