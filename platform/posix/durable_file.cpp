#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/regular_file.h"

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

file_replacement::file_replacement(std::string target, unsigned mode) noexcept
    : target_(std::move(target)), mode_(mode) {}

file_replacement::~file_replacement() { discard(); }

bool file_replacement::fail(int error) noexcept {
  error_ = error;
  discard();
  return false;
}

bool file_replacement::open() noexcept {
  if (fd_ >= 0) return true;
  error_ = 0;
  written_ = 0;
  try {
    temp_ = target_ + ".part.XXXXXX";
  } catch (...) {
    return fail(ENOMEM);
  }
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    return fail(errno);
  }
  if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return fail(errno);
  return true;
}

bool file_replacement::write(const void* data, std::size_t size) noexcept {
  if (fd_ < 0) return false;
  if (const int e = write_at(fd_, temp_, written_, data, size)) return fail(e);
  written_ += size;
  return true;
}

bool file_replacement::commit() noexcept {
  if (fd_ < 0) return false;
  if (const int e = flush(fd_, temp_)) return fail(e);
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (const int injected = before_step(step::rename, target_)) return fail(injected);
  file_faults::note_changing(target_, false, true);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_.clear();
  if (const int e = flush_directory_of(target_)) {
    error_ = e;
    return false;
  }
  return true;
}

void file_replacement::discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

int replace_file_checked(const std::string& path, const void* data, std::size_t size, unsigned mode) noexcept {
  file_replacement file(path, mode);
  if (file.open() && file.write(data, size) && file.commit()) return 0;
  return file.error() ? file.error() : EIO;
}

int rewrite_file_from(const std::string& path, std::uint64_t keep, const void* data, std::size_t size,
                      unsigned mode) noexcept {
  try {
    int fd = -1;
    int error = 0;
    regular_read opened = open_regular_file(path, regular_access::write, &fd, &error);
    const bool existed = opened != regular_read::missing;
    if (!existed) {
      if (keep > 0) return EINVAL;
      opened = open_regular_file(path, regular_access::create, &fd, &error);
    }
    if (opened == regular_read::not_regular) return EINVAL;
    if (opened != regular_read::done) return error ? error : EIO;
    struct stat st;
    if (fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < keep) {
      close(fd);
      return EINVAL;
    }
    // A file this call made gets the caller's mode (made 0600, never wider
    // before this).
    if (!existed && (st.st_mode & 07777) != mode_t(mode) && fchmod(fd, mode_t(mode)) != 0) {
      const int e = errno;
      close(fd);
      return e;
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
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return 0;
    if (const int injected = before_step(step::remove, path)) return injected;
    file_faults::note_changing(path, false, true);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return flush_directory_of(path);
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
