#include "database/account/account_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"

account_lock::result account_lock::acquire(const std::string& path) {
  if (fd_ >= 0 && path == path_) return result::held;
  release();
  // Close-on-exec (the platform's open sets it): a program started from
  // here must not inherit the lock and keep the account locked after this
  // process ended. A link or a FIFO in its place is no lock file.
  int fd = -1;
  if (platform::open_regular_file(path, platform::regular_access::create, &fd) != platform::regular_read::done)
    return result::failed;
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
