// Durable changes of small files: the account files and the program's own
// files beside them. Each call is on disk when it answers 0: data flushed,
// and the directory flushed where a name came or went. Errors are the
// system's error numbers (ENOSPC, EIO, ...), 0 for done; a failed call
// leaves the file as a crash at that step would: the old content, or (for
// rewrite_file_from) the kept bytes plus a part of the new ones, which the
// caller's journal makes good.
//
// Every step goes through the file faults of this layer (file_faults.h), so
// that tests can stop the program at any one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Replaces the file as a whole (replace_file's rule: new file beside it,
// flushed, renamed over it, directory flushed), reporting the cause.
int replace_file_checked(const std::string& path, const void* data, std::size_t size, unsigned mode = 0600) noexcept;

// Keeps the first `keep` bytes of the file, writes `size` bytes after them
// and cuts whatever followed, then flushes: the redo of an append, which
// gives the same file however often it is repeated. A missing file is
// created (with `mode`) when `keep` is 0; a file shorter than `keep` is
// refused with EINVAL and left as it is.
int rewrite_file_from(const std::string& path, std::uint64_t keep, const void* data, std::size_t size,
                      unsigned mode = 0600) noexcept;

// Removes the file and flushes its directory; a missing file is done.
int remove_file_durably(const std::string& path) noexcept;

}  // namespace platform
