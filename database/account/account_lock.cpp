#include "database/account/account_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

account_lock::result account_lock::acquire(const std::string& path) {
  if (fd_ >= 0 && path == path_) return result::held;
  release();
  // Close-on-exec: a program started from here must not inherit the lock
  // and keep the account locked after this process ended.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return result::failed;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? result::busy : result::failed;
  }
  fd_ = fd;
  path_ = path;
  return result::held;
}

void account_lock::release() {
  if (fd_ < 0) return;
  close(fd_);  // closing the only descriptor of the open file drops the flock
  fd_ = -1;
  path_.clear();
}
