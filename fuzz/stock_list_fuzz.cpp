// A stock name list file on arbitrary bytes: the packed container is
// unpacked when it is one, and the records are read from the content (or,
// so that the record reader sees every shape, from the raw bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "signin/list_file.h"
#include "support/packed_file.h"

namespace {

void read_records(const std::uint8_t* data, std::size_t size) {
  std::vector<stock_entry> entries;
  parse_list_content(data, size, &entries);
  if (entries.size() != size / 40) std::abort();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::memcmp(&entries[i], data + i * 40, 40) != 0) std::abort();
    for (std::uint8_t b : entries[i].reserved)
      if (b != 0) std::abort();
    (void)stock_code_value(entries[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> content;
  if (unpack_content(data, size, &content)) read_records(content.data(), content.size());
  read_records(data, size);
  return 0;
}
