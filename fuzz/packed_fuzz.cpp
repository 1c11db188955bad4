// Arbitrary bytes as a whole packed file, through the reader that
// read_packed_file uses. Whatever the input, the reader must not crash,
// overrun or leak, and a success must hand on exactly the stated size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/packed_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  bool ok = unpack_content(data, size, &out);
  packed_header header{};
  bool parsed = parse_packed_header(data, size, &header);
  if (ok) {
    const std::uint32_t stated = header.content_size;
    if (!parsed || out.size() != stated || stated == 0) std::abort();
  } else if (!out.empty()) {
    std::abort();
  }
  return 0;
}
