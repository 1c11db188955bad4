// account_lock: one process at a time works on a user's account. The lock
// is an exclusive flock on "lock_<user>.db" in the data directory, taken
// without waiting. The file is never deleted (a deleted lock file would let
// a second process lock a new file of the same name); the kernel drops the
// lock when the process ends, also on a kill, so a crash never leaves an
// account locked.
//
// Not thread-safe: the owner serialises acquire and release (the database
// module does so under orders_lock).
#pragma once

#include <string>

class account_lock {
 public:
  enum class result {
    held,    // this object holds the lock of `path`
    busy,    // another process (or another open of the file) holds it
    failed,  // the file cannot be opened or locked (for example no data directory)
  };

  account_lock() = default;
  ~account_lock() { release(); }
  account_lock(const account_lock&) = delete;
  account_lock& operator=(const account_lock&) = delete;

  // Takes the lock of `path`; when it already holds exactly that lock, it
  // keeps it (a second flock through a new descriptor would be refused by
  // the held one). A lock of another path is released first.
  result acquire(const std::string& path);
  // Releases the lock, if any. The file stays.
  void release();

  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
