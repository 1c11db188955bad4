#include "support/packed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "support/lzma_lib.h"

namespace {

// Windows file time of the Unix epoch (1970-01-01 UTC), in 100-ns units.
constexpr std::uint64_t unix_epoch_as_file_time = 116444736000000000ull;

std::uint64_t load_le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store_le(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads up to `size` bytes; fewer only at end of file. -1 on a read error.
ssize_t read_fully(int fd, std::uint8_t* buf, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buf + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

class fd_guard {
 public:
  explicit fd_guard(int fd) : fd_(fd) {}
  ~fd_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close itself succeeded.
  bool close_now() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Appends everything up to end of file to `data`. `expected` (the whole
// size fstat reported) sizes the buffer once; the file may still change
// under us, so reading goes on until end of file. False on a read error or
// when `data` would grow beyond `limit`.
bool read_to_end(int fd, std::size_t expected, std::size_t limit, std::vector<std::uint8_t>* data) {
  if (expected > data->size()) {
    if (expected > limit) return false;
    std::size_t at = data->size();
    data->resize(expected);
    ssize_t n = read_fully(fd, data->data() + at, expected - at);
    if (n < 0) return false;
    data->resize(at + static_cast<std::size_t>(n));
    if (data->size() < expected) return true;
  }
  std::uint8_t more[16384];
  for (;;) {
    ssize_t n = read_fully(fd, more, sizeof more);
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<std::size_t>(n) > limit - data->size()) return false;
    data->insert(data->end(), more, more + n);
  }
}

// The bytes of a whole file, in storage that is not cleared before it is
// read into.
struct file_bytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  // Makes room for at least `wanted` bytes, keeping those held. Throws
  // std::bad_alloc.
  void reserve(std::size_t wanted) {
    if (wanted <= capacity) return;
    std::size_t grown = std::max(wanted, capacity + capacity / 2);
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    if (size != 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = grown;
  }
};

// Files up to this size are read whole before their header is looked at.
constexpr std::size_t whole_read_limit = 1u << 20;

// Reads the file at `path` whole. A regular file of up to whole_read_limit
// is read with one read() of its fstat size plus one spare byte: a read
// that stops short of the spare byte at exactly that size has met the end
// of the file. A larger one has its header read first, so that a header
// showing it unusable or too large is refused before the rest is allocated
// or read; then the rest in one read. Only a file that grew or shrank
// meanwhile, or one that is not regular (a pipe), is read on until a read
// returns nothing. Throws std::bad_alloc.
bool read_whole_file(const std::string& path, file_bytes* bytes) {
  fd_guard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return false;
  const bool regular = S_ISREG(st.st_mode);
  const std::size_t whole = regular && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 16384;
  bytes->reserve(whole <= whole_read_limit ? whole : packed_header_size);
  for (;;) {
    ssize_t n = ::read(fd.get(), bytes->data.get() + bytes->size, bytes->capacity - bytes->size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes->size += static_cast<std::size_t>(n);
    if (regular && bytes->size == static_cast<std::size_t>(st.st_size) && bytes->size < bytes->capacity) return true;
    // A header that already shows the file unusable or too large ends the
    // reading here; unpack_content then refuses it.
    if (bytes->size >= packed_header_size) {
      packed_header header;
      if (!parse_packed_header(bytes->data.get(), bytes->size, &header) || header.content_size == 0 ||
          header.content_size > max_packed_content_size)
        return true;
    }
    if (bytes->size == bytes->capacity)
      bytes->reserve(regular && whole > bytes->capacity ? whole : bytes->capacity + 16384);
  }
}

// `path` is either untouched or holds the whole new content
// (platform::replace_file).
bool replace_file_with(const std::string& path, const std::uint8_t* data, std::size_t size) {
  return platform::replace_file(path, data, size);
}

void release(std::vector<std::uint8_t>* out) { std::vector<std::uint8_t>().swap(*out); }

// Contents up to this size are decoded straight into the caller's list.
constexpr std::uint32_t direct_decode_limit = 1u << 20;

}  // namespace

bool parse_packed_header(const std::uint8_t* data, std::size_t size, packed_header* out) {
  if (data == nullptr || out == nullptr || size < packed_header_size) return false;
  if (load_le(data, 2) != packed_magic) return false;
  out->magic = packed_magic;
  out->packed_time = load_le(data + 2, 8);
  out->content_size = static_cast<std::uint32_t>(load_le(data + 10, 4));
  std::memcpy(out->properties, data + 14, sizeof out->properties);
  return true;
}

void write_packed_header(const packed_header& header, std::uint8_t* out) {
  store_le(out, header.magic, 2);
  store_le(out + 2, header.packed_time, 8);
  store_le(out + 10, header.content_size, 4);
  std::memcpy(out + 14, header.properties, sizeof header.properties);
}

bool unpack_content(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
  if (out == nullptr) return false;
  out->clear();
  packed_header header;
  if (!parse_packed_header(data, size, &header)) return false;
  if (header.content_size == 0 || header.content_size > max_packed_content_size) return false;
  std::size_t dest_len = header.content_size;
  std::size_t src_len = size - packed_header_size;
  int res = 0;
  if (header.content_size <= direct_decode_limit) {
    // Decoded straight into `out`: clearing a content this small costs
    // next to nothing against decoding it.
    try {
      out->resize(header.content_size);
    } catch (...) {
      release(out);
      return false;
    }
    res = LzmaUncompress(out->data(), &dest_len, data + packed_header_size, &src_len, header.properties,
                         sizeof header.properties);
    // An end marker before the stated size is a cut or lying file: its
    // content would be silently short, so it fails like a damaged one.
    if (res != 0 || dest_len != header.content_size) {
      release(out);
      return false;
    }
    return true;
  }
  // Larger contents are decoded into a buffer that is not cleared first: a
  // header may state up to the limit while its stream yields nothing, and
  // untouched pages of a large buffer cost nothing. Only a complete content
  // reaches `out`.
  std::unique_ptr<std::uint8_t[]> buffer;
  try {
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(header.content_size);
  } catch (...) {
    release(out);
    return false;
  }
  res = LzmaUncompress(buffer.get(), &dest_len, data + packed_header_size, &src_len, header.properties,
                       sizeof header.properties);
  if (res != 0 || dest_len != header.content_size) {
    release(out);
    return false;
  }
  try {
    out->assign(buffer.get(), buffer.get() + dest_len);
  } catch (...) {
    release(out);
    return false;
  }
  return true;
}

bool read_packed_file(const std::string& path, std::vector<std::uint8_t>* out) {
  if (out == nullptr) return false;
  try {
    file_bytes packed;
    if (!read_whole_file(path, &packed)) {
      out->clear();
      return false;
    }
    return unpack_content(packed.data.get(), packed.size, out);
  } catch (...) {
    release(out);
    return false;
  }
}

bool unpack_file(const std::string& packed_path, const std::string& plain_path) {
  try {
    std::vector<std::uint8_t> content;
    if (!read_packed_file(packed_path, &content)) return false;
    return replace_file_with(plain_path, content.data(), content.size());
  } catch (...) {
    return false;
  }
}

bool pack_content(const std::uint8_t* data, std::size_t size, std::uint64_t packed_time,
                  std::vector<std::uint8_t>* out) {
  if (out == nullptr) return false;
  out->clear();
  if (size > max_packed_content_size || (size != 0 && data == nullptr)) return false;
  static const std::uint8_t nothing = 0;
  if (data == nullptr) data = &nothing;
  try {
    // The producer's reservation: content + a third + 128 bytes.
    std::size_t reserve = size + size / 3 + 128;
    out->resize(packed_header_size + reserve);
    packed_header header{};
    header.magic = packed_magic;
    header.packed_time = packed_time;
    header.content_size = static_cast<std::uint32_t>(size);
    std::size_t dest_len = reserve;
    std::size_t props_size = sizeof header.properties;
    int res = LzmaCompress(out->data() + packed_header_size, &dest_len, data, size, header.properties, &props_size,
                           -1, 0, -1, -1, -1, -1, -1);
    if (res != 0 || props_size != sizeof header.properties) {
      release(out);
      return false;
    }
    write_packed_header(header, out->data());
    out->resize(packed_header_size + dest_len);
    return true;
  } catch (...) {
    release(out);
    return false;
  }
}

bool pack_file(const std::string& plain_path, const std::string& packed_path, std::uint64_t packed_time) {
  try {
    fd_guard fd(::open(plain_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<std::uint64_t>(st.st_size) > max_packed_content_size) return false;
    std::vector<std::uint8_t> plain;
    if (!read_to_end(fd.get(), static_cast<std::size_t>(st.st_size), max_packed_content_size, &plain)) return false;
    std::vector<std::uint8_t> packed;
    if (!pack_content(plain.data(), plain.size(), packed_time, &packed)) return false;
    return replace_file_with(packed_path, packed.data(), packed.size());
  } catch (...) {
    return false;
  }
}

std::uint64_t windows_file_time_now() {
  using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  auto since_epoch = std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch());
  return unix_epoch_as_file_time + static_cast<std::uint64_t>(since_epoch.count());
}

bool is_sound_packed_file(const std::uint8_t* data, std::size_t size) {
  packed_header header;
  if (!parse_packed_header(data, size, &header)) return false;
  const std::uint32_t content_size = header.content_size;
  if (content_size == 0) return true;
  std::vector<std::uint8_t> content;
  return unpack_content(data, size, &content);
}
