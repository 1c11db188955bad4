// The INI parser on arbitrary bytes. The first input byte picks the buffer
// size, the next bytes up to a NUL name the section and key; the rest is the
// file. The in-memory parser runs on every input, the file route on a few.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/ini_reader.h"

namespace {

// Takes bytes up to the next NUL (or the end) as a name.
std::string take_name(const std::uint8_t*& data, std::size_t& size) {
  std::string name;
  while (size > 0 && *data != 0 && name.size() < 32) {
    name += static_cast<char>(*data);
    ++data;
    --size;
  }
  if (size > 0 && *data == 0) {
    ++data;
    --size;
  }
  return name;
}

void check(unsigned n, const char* out, unsigned size) {
  if (size == 0) {
    if (n != 0) __builtin_trap();
    return;
  }
  if (n >= size || std::strlen(out) != n) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned buffer_size = data[0];
  const bool via_file = (data[0] & 0x0f) == 0;
  ++data;
  --size;
  const std::string section = take_name(data, size);
  const std::string key = take_name(data, size);

  char out[256];
  std::memset(out, 'x', sizeof out);
  unsigned n = platform::read_ini_text(reinterpret_cast<const char*>(data), size, section.c_str(), key.c_str(),
                                       "default", out, buffer_size);
  check(n, out, buffer_size);

  if (via_file) {
    static const std::string path = platform::make_temp_file("fuzzini");
    if (path.empty()) return 0;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      if (size > 0) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    char from_file[256];
    unsigned m = platform::read_ini_string(section.c_str(), key.c_str(), "default", from_file, buffer_size,
                                           path.c_str());
    check(m, from_file, buffer_size);
    if (m != n || (buffer_size > 0 && std::memcmp(out, from_file, n) != 0)) __builtin_trap();
  }
  return 0;
}
