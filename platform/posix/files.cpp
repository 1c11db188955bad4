#include "platform/files.h"

#include "platform/durable_file.h"

#include <dirent.h>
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

bool create_directories(const std::string& path, unsigned mode) noexcept {
  try {
    if (path.empty()) return false;
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (...) {
    return false;
  }
}

bool list_directory(const std::string& path, std::vector<std::string>* names) noexcept {
  try {
    names->clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    closedir(dir);
    return true;
  } catch (...) {
    return false;
  }
}

bool rename_file(const std::string& from, const std::string& to) noexcept {
  return std::rename(from.c_str(), to.c_str()) == 0;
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
