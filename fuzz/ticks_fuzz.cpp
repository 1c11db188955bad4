// Arbitrary bytes as the unpacked content of a tick file. Whatever the
// input, the decoder must not read outside the content nor write outside a
// record, must append nothing when it refuses the content, and on success
// must append exactly one record per whole record of the content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/market_data/tick_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A private copy, exactly `size` bytes long, so any overrun is caught.
  std::vector<std::uint8_t> content(data, data + size);
  std::vector<tick_record> ticks(1);
  const bool ok = decode_ticks(content.data(), content.size(), &ticks);
  if (!ok) {
    if (ticks.size() != 1) std::abort();
    return 0;
  }
  if (size < tick_header_size) std::abort();
  std::size_t length = 2;
  for (std::size_t i = 2; i < tick_header_size; ++i) length += content[i];
  if (ticks.size() != 1 + (size - tick_header_size) / length) std::abort();
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const tick_record& t = ticks[i];
    if (t.zero != 0) std::abort();
    for (int level = 0; level < 5; ++level)
      if (t.asks[level].price.cents > 99 || t.bids[level].price.cents > 99) std::abort();
  }
  return 0;
}
