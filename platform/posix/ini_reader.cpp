#include "platform/ini_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// [begin, end) equals the zero-terminated `name`, ASCII letters compared
// without regard to case; other bytes (GBK) must match exactly.
bool same_name(const char* begin, const char* end, const char* name) {
  for (const char* p = begin; p != end; ++p, ++name) {
    if (*name == '\0' || ascii_lower(*p) != ascii_lower(*name)) return false;
  }
  return *name == '\0';
}

void trim(const char*& begin, const char*& end) {
  while (begin != end && is_blank(*begin)) ++begin;
  while (end != begin && is_blank(end[-1])) --end;
}

// Copies [begin, end) into out/size, cut to size - 1, zero-terminated.
unsigned copy_out(const char* begin, const char* end, char* out, unsigned size) {
  if (out == nullptr || size == 0) return 0;
  std::size_t n = static_cast<std::size_t>(end - begin);
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(out, begin, n);
  out[n] = '\0';
  return static_cast<unsigned>(n);
}

unsigned copy_default(const char* default_value, char* out, unsigned size) {
  if (default_value == nullptr) default_value = "";
  const char* end = default_value + std::strlen(default_value);
  while (end != default_value && is_blank(end[-1])) --end;
  return copy_out(default_value, end, out, size);
}

// The value of a matched key line: up to an embedded NUL, blanks dropped,
// one pair of matching surrounding quotes removed.
unsigned copy_value(const char* begin, const char* end, char* out, unsigned size) {
  if (const void* nul = std::memchr(begin, '\0', static_cast<std::size_t>(end - begin))) {
    end = static_cast<const char*>(nul);
  }
  trim(begin, end);
  if (end - begin >= 2 && (*begin == '"' || *begin == '\'') && end[-1] == *begin) {
    ++begin;
    --end;
  }
  return copy_out(begin, end, out, size);
}

// Reads a regular file of at most ini_max_file_size bytes into `text`.
// False for a missing, unreadable, special or oversized file. O_NONBLOCK keeps
// a FIFO at the path from blocking the open; regular files ignore it.
bool read_bounded_file(const char* path, std::string* text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > ini_max_file_size) {
    close(fd);
    return false;
  }
  // The file may grow between fstat and read: read at most one byte more than
  // the bound, and refuse the file when that byte arrives.
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      if (data.size() > ini_max_file_size) break;
      data.resize(data.size() * 2 > ini_max_file_size + 1 ? ini_max_file_size + 1 : data.size() * 2);
    }
    ssize_t n = read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  close(fd);
  if (used > ini_max_file_size) return false;
  data.resize(used);
  text->swap(data);
  return true;
}

}  // namespace

unsigned read_ini_text(const char* text, std::size_t length, const char* section, const char* key,
                       const char* default_value, char* out, unsigned size) noexcept {
  if (text == nullptr || section == nullptr || key == nullptr) {
    return copy_default(default_value, out, size);
  }
  const char* at = text;
  const char* const stop = text + length;
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at += 3;

  bool in_section = false;  // inside the first section named `section`
  while (at < stop) {
    const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(stop - at));
    const char* line_end = newline ? static_cast<const char*>(newline) : stop;
    const char* begin = at;
    const char* end = line_end;
    at = newline ? line_end + 1 : stop;

    while (end != begin && (is_blank(end[-1]) || end[-1] == '\r')) --end;
    while (begin != end && is_blank(*begin)) ++begin;
    if (begin == end || *begin == ';') continue;

    if (*begin == '[') {
      const char* close = end;
      while (close != begin && close[-1] != ']') --close;
      if (close != begin) {  // a ']' after the '['
        if (in_section) break;  // the first matching section ended without the key
        const char* name_begin = begin + 1;
        const char* name_end = close - 1;
        trim(name_begin, name_end);
        in_section = same_name(name_begin, name_end, section);
        continue;
      }
      // '[' without a closing ']': an ordinary line.
    }
    if (!in_section) continue;
    const void* equals = std::memchr(begin, '=', static_cast<std::size_t>(end - begin));
    if (equals == nullptr) continue;
    const char* name_end = static_cast<const char*>(equals);
    const char* name_begin = begin;
    trim(name_begin, name_end);
    if (!same_name(name_begin, name_end, key)) continue;
    return copy_value(static_cast<const char*>(equals) + 1, end, out, size);
  }
  return copy_default(default_value, out, size);
}

unsigned read_ini_string(const char* section, const char* key, const char* default_value,
                         char* out, unsigned size, const char* path) noexcept {
  try {
    std::string text;
    if (path == nullptr || !read_bounded_file(path, &text)) {
      return copy_default(default_value, out, size);
    }
    return read_ini_text(text.data(), text.size(), section, key, default_value, out, size);
  } catch (...) {
    return copy_default(default_value, out, size);
  }
}

}  // namespace platform
