/*
 * Encodes in two passes: the first finds the widest value of each of 24 fields, the second writes
 * every record with those widths. The slots of the width array are the link between the passes and
 * the header, so a change of field order must be made in both loops and in decode_ticks. Numbers
 * go out low byte first, and a field of width 0 writes nothing.
 */
#include "tools/market/tick_file_encoder.h"

#include <algorithm>
#include <array>

#include "database/market_data/tick_decoder.h"

namespace {

// Bytes needed for `value` (0 for 0).
int width_of(std::uint64_t value) {
  // 255 gives 1 and 256 gives 2.
  int w = 0;
  while (value != 0) {
    ++w;
    value >>= 8;
  }
  return w;
}

void put(std::vector<std::uint8_t>* out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Clamping comes before the cast: -1 as 64 bits would need eight bytes and widen the field in
// every record.
std::uint64_t volume_value(std::int32_t v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

}  // namespace

std::vector<std::uint8_t> encode_tick_file(const std::vector<tick_record>& ticks) {
  // Widths in header order: yuan, cents, volume, direction, 5 ask prices,
  // 5 bid prices, 5 ask volumes, 5 bid volumes.
  std::array<int, 24> w{};
  for (const tick_record& t : ticks) {
    w[0] = std::max(w[0], width_of(t.price.yuan));
    w[1] = std::max(w[1], width_of(t.price.cents));
    w[2] = std::max(w[2], width_of(volume_value(t.volume)));
    w[3] = std::max(w[3], width_of(t.direction));
    for (int i = 0; i < 5; ++i) {
      w[4 + i] = std::max(w[4 + i], width_of(static_cast<std::uint64_t>(t.asks[i].price.in_cents())));
      w[9 + i] = std::max(w[9 + i], width_of(static_cast<std::uint64_t>(t.bids[i].price.in_cents())));
      w[14 + i] = std::max(w[14 + i], width_of(volume_value(t.asks[i].volume)));
      w[19 + i] = std::max(w[19 + i], width_of(volume_value(t.bids[i].volume)));
    }
  }
  // The 2 is the tick's time, which has a fixed width and so no slot in the header.
  int record = 2;
  for (int x : w) record += x;

  std::vector<std::uint8_t> out;
  out.reserve(tick_header_size + ticks.size() * static_cast<std::size_t>(record));
  put(&out, static_cast<std::uint16_t>(tick_magic), 2);
  for (int x : w) out.push_back(static_cast<std::uint8_t>(x));
  for (const tick_record& t : ticks) {
    put(&out, t.time, 2);
    put(&out, t.price.yuan, w[0]);
    put(&out, t.price.cents, w[1]);
    put(&out, volume_value(t.volume), w[2]);
    put(&out, t.direction, w[3]);
    for (int i = 0; i < 5; ++i) put(&out, static_cast<std::uint64_t>(t.asks[i].price.in_cents()), w[4 + i]);
    for (int i = 0; i < 5; ++i) put(&out, static_cast<std::uint64_t>(t.bids[i].price.in_cents()), w[9 + i]);
    for (int i = 0; i < 5; ++i) put(&out, volume_value(t.asks[i].volume), w[14 + i]);
    for (int i = 0; i < 5; ++i) put(&out, volume_value(t.bids[i].volume), w[19 + i]);
  }
  return out;
}
