#include "database/market_data/tick_decoder.h"

#include <bit>
#include <cstring>

// Raw field bytes are copied into little-endian record fields as they stand.
static_assert(std::endian::native == std::endian::little);

namespace {

// Header offsets of the widths.
constexpr std::size_t yuan_width_at = 2;
constexpr std::size_t cents_width_at = 3;
constexpr std::size_t volume_width_at = 4;
constexpr std::size_t direction_width_at = 5;
constexpr std::size_t ask_price_widths_at = 6;
constexpr std::size_t bid_price_widths_at = 11;
constexpr std::size_t ask_volume_widths_at = 16;
constexpr std::size_t bid_volume_widths_at = 21;

struct tick_widths {
  int yuan, cents, volume, direction;
  int ask_price[5], bid_price[5], ask_volume[5], bid_volume[5];
};

bool width_ok(int width, int max) { return width >= 0 && width <= max; }

// Reads and checks the header's widths; false when one is out of range.
bool read_widths(const std::uint8_t* header, tick_widths* w, std::size_t* record_length) {
  auto width = [header](std::size_t at) { return int(static_cast<std::int8_t>(header[at])); };
  w->yuan = width(yuan_width_at);
  w->cents = width(cents_width_at);
  w->volume = width(volume_width_at);
  w->direction = width(direction_width_at);
  bool ok = width_ok(w->yuan, 2) && width_ok(w->cents, 1) && width_ok(w->volume, 4) && width_ok(w->direction, 1);
  int sum = w->yuan + w->cents + w->volume + w->direction;
  for (int i = 0; i < 5; ++i) {
    w->ask_price[i] = width(ask_price_widths_at + i);
    w->bid_price[i] = width(bid_price_widths_at + i);
    w->ask_volume[i] = width(ask_volume_widths_at + i);
    w->bid_volume[i] = width(bid_volume_widths_at + i);
    ok = ok && width_ok(w->ask_price[i], 4) && width_ok(w->bid_price[i], 4) && width_ok(w->ask_volume[i], 4) &&
         width_ok(w->bid_volume[i], 4);
    sum += w->ask_price[i] + w->bid_price[i] + w->ask_volume[i] + w->bid_volume[i];
  }
  *record_length = 2 + std::size_t(ok ? sum : 0);
  return ok;
}

// Copies `width` raw bytes into the low bytes of a zeroed field (the field
// is little-endian, the checked width never exceeds its size).
void copy_raw(void* field, const std::uint8_t*& p, int width) {
  std::memcpy(field, p, std::size_t(width));
  p += width;
}

// A price in cents as an unsigned little-endian integer of `width` bytes,
// stored as yuan (value / 100, kept to its 16 bits) and cents.
price3 read_price(const std::uint8_t*& p, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= std::uint32_t(p[i]) << (8 * i);
  p += width;
  return price3{static_cast<std::uint16_t>(value / 100), static_cast<std::uint8_t>(value % 100)};
}

}  // namespace

bool decode_ticks(const std::uint8_t* content, std::size_t size, std::vector<tick_record>* out) {
  if (!content || !out || size < 2) return false;
  const std::int16_t magic = static_cast<std::int16_t>(content[0] | content[1] << 8);
  if (magic != tick_magic || size < tick_header_size) return false;
  tick_widths w;
  std::size_t length = 0;
  if (!read_widths(content, &w, &length)) return false;

  const std::size_t count = (size - tick_header_size) / length;
  out->reserve(out->size() + count);
  const std::uint8_t* p = content + tick_header_size;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint8_t* const start = p;
    tick_record t;
    std::memset(&t, 0, sizeof t);
    t.time = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    p += 2;
    copy_raw(&t.price.yuan, p, w.yuan);
    copy_raw(&t.price.cents, p, w.cents);
    copy_raw(&t.volume, p, w.volume);
    copy_raw(&t.direction, p, w.direction);
    for (int i = 0; i < 5; ++i) t.asks[i].price = read_price(p, w.ask_price[i]);
    for (int i = 0; i < 5; ++i) t.bids[i].price = read_price(p, w.bid_price[i]);
    for (int i = 0; i < 5; ++i) copy_raw(&t.asks[i].volume, p, w.ask_volume[i]);
    for (int i = 0; i < 5; ++i) copy_raw(&t.bids[i].volume, p, w.bid_volume[i]);
    out->push_back(t);
    p = start + length;
  }
  return true;
}

bool decode_ticks(const std::vector<std::uint8_t>& content, std::vector<tick_record>* out) {
  return decode_ticks(content.data(), content.size(), out);
}
