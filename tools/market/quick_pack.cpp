/*
 * Packs a block of bytes into a container, a header followed by the LZMA stream, built in the
 * caller's vector. Null or empty content, content of 16 MiB or more, and an encoder failure go to
 * pack_content instead.
 */
#include "tools/market/quick_pack.h"

#include <cstdlib>

extern "C" {
#include "LzmaEnc.h"
}

#include "support/packed_file.h"

namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc g_alloc = {sdk_alloc, sdk_free};

// LzmaLib's default dictionary (level 5).
constexpr std::uint32_t default_dictionary = 1u << 24;

}  // namespace

bool quick_pack(const std::uint8_t* data, std::size_t size, std::uint64_t packed_time,
                std::vector<std::uint8_t>* out) {
  if (out == nullptr) return false;
  if (size == 0 || size >= default_dictionary || data == nullptr) return pack_content(data, size, packed_time, out);
  const std::size_t reserve = size + size / 3 + 128;  // the producer's reservation, as pack_content
  out->assign(packed_header_size + reserve, 0);
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  // Knowing the real size, the encoder can choose a smaller dictionary, so small files don't pay
  // for 16 MiB tables.
  props.reduceSize = static_cast<UInt32>(size);
  packed_header header{};
  header.magic = packed_magic;
  header.packed_time = packed_time;
  header.content_size = static_cast<std::uint32_t>(size);
  SizeT dest_len = reserve;
  SizeT props_size = sizeof header.properties;
  const SRes res = LzmaEncode(out->data() + packed_header_size, &dest_len, data, size, &props, header.properties,
                              &props_size, 0, nullptr, &g_alloc, &g_alloc);
  if (res != SZ_OK || props_size != sizeof header.properties) return pack_content(data, size, packed_time, out);
  // Bytes 1 to 4 hold the dictionary size, low byte first: 1 << 24 becomes 0, 0, 0, 1. Stating
  // more than the encoder used is valid, since matches can't reach back beyond the content.
  for (int i = 0; i < 4; ++i) header.properties[1 + i] = static_cast<std::uint8_t>(default_dictionary >> (8 * i));
  write_packed_header(header, out->data());
  out->resize(packed_header_size + dest_len);
  return true;
}
