#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

regular_read open_regular_file(const std::string& path, regular_access how, int* fd, int* error) noexcept {
  *fd = -1;
  if (error) *error = 0;
  int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  flags |= how == regular_access::read ? O_RDONLY : O_RDWR;
  if (how == regular_access::create) flags |= O_CREAT;
  const int opened = ::open(path.c_str(), flags, 0600);
  if (opened < 0) {
    const int e = errno;
    if (error) *error = e;
    // ELOOP: the last component is a link. EISDIR/ENXIO/ETXTBSY: a
    // directory, a FIFO nobody writes, a device opened for writing.
    if (e == ENOENT || e == ENOTDIR) return regular_read::missing;
    if (e == ELOOP || e == EISDIR || e == ENXIO) return regular_read::not_regular;
    return regular_read::failed;
  }
  struct stat st{};
  if (::fstat(opened, &st) != 0) {
    if (error) *error = errno;
    ::close(opened);
    return regular_read::failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(opened);
    return regular_read::not_regular;
  }
  // Regular files ignore the flag; it is dropped so that the descriptor
  // behaves as any other for its holder.
  (void)::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  *fd = opened;
  return regular_read::done;
}

bool narrow_to_owner(const std::string& path) noexcept {
  int fd = -1;
  if (open_regular_file(path, regular_access::read, &fd) != regular_read::done) return false;
  struct stat st{};
  const bool narrowed = ::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) == 0;
  ::close(fd);
  return narrowed;
}

regular_read read_regular_file(const std::string& path, std::size_t max_bytes, std::string* content) noexcept {
  content->clear();
  int fd = -1;
  regular_read result = open_regular_file(path, regular_access::read, &fd);
  if (result != regular_read::done) return result;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    result = regular_read::failed;
  } else if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    result = regular_read::too_large;
  } else {
    try {
      content->resize(static_cast<std::size_t>(st.st_size));
      std::size_t got = 0;
      while (got < content->size()) {
        const ssize_t n = ::read(fd, content->data() + got, content->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      content->resize(got);  // a file that shrank meanwhile is read as it is now
    } catch (...) {
      result = regular_read::failed;
    }
  }
  ::close(fd);
  if (result != regular_read::done) content->clear();
  return result;
}

}  // namespace platform
