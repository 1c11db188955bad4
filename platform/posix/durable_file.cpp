#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_faults.h"

namespace platform {

namespace {

using file_faults::before_step;
using file_faults::step;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int write_at(int fd, const std::string& path, std::uint64_t offset, const void* data, std::size_t size) {
  if (const int injected = before_step(step::write, path)) return injected;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    offset += std::uint64_t(n);
    size -= std::size_t(n);
  }
  return 0;
}

int flush(int fd, const std::string& path) {
  if (const int injected = before_step(step::flush, path)) return injected;
  if (fsync(fd) != 0) return errno;
  file_faults::note_flushed(path);
  return 0;
}

int flush_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
  if (const int injected = before_step(step::flush_directory, dir)) return injected;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  const int result = fsync(dfd) == 0 ? 0 : errno;
  close(dfd);
  if (result == 0) file_faults::note_directory_flushed(dir);
  return result;
}

}  // namespace

int replace_file_checked(const std::string& path, const void* data, std::size_t size, unsigned mode) noexcept {
  try {
    std::string temp = path + ".part.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    auto fail = [&](int error) {
      close(fd);
      unlink(temp.c_str());
      return error;
    };
    if (fchmod(fd, mode_t(mode)) != 0) return fail(errno);
    if (const int e = write_at(fd, temp, 0, data, size)) return fail(e);
    if (const int e = flush(fd, temp)) return fail(e);
    if (close(fd) != 0) {
      const int e = errno;
      unlink(temp.c_str());
      return e;
    }
    if (const int injected = before_step(step::rename, path)) {
      unlink(temp.c_str());
      return injected;
    }
    file_faults::note_changing(path, false, true);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      const int e = errno;
      unlink(temp.c_str());
      return e;
    }
    return flush_directory_of(path);
  } catch (...) {
    return ENOMEM;
  }
}

int rewrite_file_from(const std::string& path, std::uint64_t keep, const void* data, std::size_t size,
                      unsigned mode) noexcept {
  try {
    const bool existed = access(path.c_str(), F_OK) == 0;
    if (!existed && keep > 0) return EINVAL;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) < keep) {
      close(fd);
      return EINVAL;
    }
    file_faults::note_changing(path, true, !existed);
    int result = write_at(fd, path, keep, data, size);
    if (result == 0 && std::uint64_t(st.st_size) > keep + size && ftruncate(fd, off_t(keep + size)) != 0)
      result = errno;
    if (result == 0) result = flush(fd, path);
    if (close(fd) != 0 && result == 0) result = errno;
    if (result == 0 && !existed) result = flush_directory_of(path);
    return result;
  } catch (...) {
    return ENOMEM;
  }
}

int remove_file_durably(const std::string& path) noexcept {
  try {
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return 0;
    if (const int injected = before_step(step::remove, path)) return injected;
    file_faults::note_changing(path, false, true);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return flush_directory_of(path);
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
