#include "tools/vendor/file_answer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Reads `count` bytes at `offset` into `out`; false on an error or a short
// read.
bool read_slice(int fd, std::uint64_t offset, std::size_t count, std::string* out) {
  out->resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, out->data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The producer of one streamed answer. Its refill runs on one worker at a
// time (front_stream::on_room), so `next` and `left` need no lock of their
// own; the stream is held weakly, so the stream's callback, which holds
// the reader, makes no cycle.
struct file_reader {
  int fd = -1;
  std::uint64_t next = 0;
  std::uint64_t left = 0;
  std::weak_ptr<front_stream> stream;

  ~file_reader() {
    if (fd >= 0) ::close(fd);
  }

  void refill() {
    const std::shared_ptr<front_stream> s = stream.lock();
    if (!s) return;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({left, file_chunk_bytes, std::max<std::size_t>(1, s->max_backlog() / 2)}));
    std::string chunk;
    if (n > 0 && !read_slice(fd, next, n, &chunk)) {
      s->finish();  // short of its length: the front ends the connection
      return;
    }
    if (n > 0 && !s->write(chunk)) return;  // the stream ended
    next += n;
    left -= n;
    if (left == 0) s->finish();
  }
};

}  // namespace

bool answer_with_file(int fd, std::uint64_t first, std::uint64_t count, front_response* res) {
  if (count <= file_chunk_bytes) {
    std::string body;
    const bool ok = read_slice(fd, first, static_cast<std::size_t>(count), &body);
    ::close(fd);
    if (ok) res->body = std::move(body);
    return ok;
  }
  auto reader = std::make_shared<file_reader>();
  reader->fd = fd;
  reader->next = first;
  reader->left = count;
  res->stream_length = static_cast<std::int64_t>(count);
  res->stream = [reader](std::shared_ptr<front_stream> s) {
    reader->stream = s;
    s->on_room([reader] { reader->refill(); });
  };
  return true;
}
