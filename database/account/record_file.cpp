/*
 * Moves files of fixed-size records between disk and memory. A read fills a private buffer and
 * swaps it into the caller's vector only at the end, so a false answer leaves that vector as it
 * was. Replacement is left to the platform layer, while an append adds to the existing file in
 * place.
 */
#include "database/account/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace record_file {

namespace {

// One write call may take fewer bytes than asked, so the loop advances by what was taken until
// nothing is left. A zero result counts as failure, which keeps the loop from spinning.
bool write_fully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Account files are small; a file beyond this is not one of ours.
constexpr off_t max_file_size = 64 << 20;

}  // namespace

bool read_all(const std::string& path, std::size_t record_size, std::vector<unsigned char>* out) {
  try {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_file_size) {
      close(fd);
      return false;
    }
    // The division rounds down to whole records: 25 bytes of 10-byte records give 20. record_size
    // must not be zero.
    std::size_t wanted = static_cast<std::size_t>(st.st_size) / record_size * record_size;
    std::vector<unsigned char> bytes(wanted);
    std::size_t got = 0;
    while (got < wanted) {
      ssize_t n = read(fd, bytes.data() + got, wanted - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got / record_size * record_size);  // a file cut meanwhile: whole records only
    out->swap(bytes);
    return true;
  } catch (...) {
    return false;
  }
}

bool replace(const std::string& path, const void* data, std::size_t size) {
  return platform::replace_file(path, data, size);
}

bool append(const std::string& path, const void* data, std::size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_fully(fd, data, size);
  close(fd);
  return ok;
}

}  // namespace record_file
