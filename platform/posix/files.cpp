#include "platform/files.h"

#include "platform/durable_file.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace platform {

bool file_exists(const std::string& path) noexcept {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool delete_file(const std::string& path) noexcept { return unlink(path.c_str()) == 0; }

bool create_directory(const std::string& path) noexcept {
  return mkdir(path.c_str(), 0755) == 0;
}

bool create_directories(const std::string& path) noexcept {
  try {
    if (path.empty()) return false;
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (...) {
    return false;
  }
}

bool rename_file(const std::string& from, const std::string& to) noexcept {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

bool write_all(int fd, const void* data, std::size_t size) noexcept {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the directory holding `path`, so that a rename into it is on disk.
void sync_directory_of(const std::string& path) noexcept {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace

file_replacement::file_replacement(std::string target, unsigned mode) noexcept
    : target_(std::move(target)), mode_(mode) {}

file_replacement::~file_replacement() { discard(); }

bool file_replacement::open() noexcept {
  if (fd_ >= 0) return true;
  try {
    temp_ = target_ + ".part.XXXXXX";
  } catch (...) {
    return false;
  }
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    return false;
  }
  if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
    discard();
    return false;
  }
  return true;
}

bool file_replacement::write(const void* data, std::size_t size) noexcept {
  return fd_ >= 0 && write_all(fd_, data, size);
}

bool file_replacement::commit() noexcept {
  if (fd_ < 0) return false;
  bool ok = fsync(fd_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok || std::rename(temp_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temp_.clear();
  sync_directory_of(target_);
  return true;
}

void file_replacement::discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool replace_file(const std::string& path, const void* data, std::size_t size, unsigned mode) noexcept {
  return replace_file_checked(path, data, size, mode) == 0;
}

bool read_whole_file(const std::string& path, std::string* out) noexcept {
  try {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char chunk[65536];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        close(fd);
        return false;
      }
      if (n == 0) break;
      data.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    out->swap(data);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

std::string g_temp_dir;
std::once_flag g_temp_once;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void remove_temp_dir() {
  if (!g_temp_dir.empty()) nftw(g_temp_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base && *base) ? base : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "tarsel-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;  // mkdtemp makes it 0700
  g_temp_dir = pattern + "/";
  std::atexit(remove_temp_dir);
}

}  // namespace

const std::string& temp_dir() noexcept {
  try {
    std::call_once(g_temp_once, make_temp_dir);
  } catch (...) {
  }
  return g_temp_dir;
}

void discard_temp_dir() noexcept { remove_temp_dir(); }

std::string make_temp_file(const char* prefix) noexcept {
  try {
    const std::string& dir = temp_dir();
    if (dir.empty()) return std::string();
    std::string pattern = dir + (prefix ? prefix : "") + "XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return std::string();
    close(fd);
    return pattern;
  } catch (...) {
    return std::string();
  }
}

}  // namespace platform
