#include "database/account/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace record_file {

namespace {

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

}  // namespace record_file
