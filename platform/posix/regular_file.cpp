#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

regular_read read_regular_file(const std::string& path, std::size_t max_bytes, std::string* content) noexcept {
  content->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? regular_read::missing
                     : errno == ELOOP                    ? regular_read::not_regular
                                                         : regular_read::failed;
  struct stat st{};
  regular_read result = regular_read::done;
  if (::fstat(fd, &st) != 0) {
    result = regular_read::failed;
  } else if (!S_ISREG(st.st_mode)) {
    result = regular_read::not_regular;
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
