// Tick file decoding: records built from a table of widths and values.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "database/market_data/tick_decoder.h"

namespace {

// The fields of one record in header order, as plain numbers.
struct tick_fields {
  std::uint16_t time;
  std::uint32_t yuan, cents, volume, direction;
  std::array<std::uint32_t, 5> ask_price, bid_price, ask_volume, bid_volume;
};

// The 24 widths in header order.
struct tick_layout {
  // Four single widths and four groups of five make the 24. The time has no width because it
  // always takes two bytes.
  int yuan, cents, volume, direction;
  std::array<int, 5> ask_price, bid_price, ask_volume, bid_volume;
};

// Writes the low byte first: 1200 at width 4 becomes b0 04 00 00. Width 0 writes nothing, and
// bytes above the width are lost. The width must not exceed 4, because a shift by 32 bits is
// undefined for this type.
void put(std::vector<std::uint8_t>* out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(std::uint8_t(value >> (8 * i)));
}

// Two magic bytes and 24 widths give 26 bytes. Yuan, cents, volume and direction sit at 2 to 5,
// ask prices at 6 to 10, bid prices at 11 to 15, ask volumes at 16 to 20 and bid volumes at 21 to
// 25; the rejection test below patches widths by these positions.
std::vector<std::uint8_t> header_of(const tick_layout& l) {
  std::vector<std::uint8_t> h = {0x99, 0xff, std::uint8_t(l.yuan), std::uint8_t(l.cents), std::uint8_t(l.volume),
                                 std::uint8_t(l.direction)};
  for (int w : l.ask_price) h.push_back(std::uint8_t(w));
  for (int w : l.bid_price) h.push_back(std::uint8_t(w));
  for (int w : l.ask_volume) h.push_back(std::uint8_t(w));
  for (int w : l.bid_volume) h.push_back(std::uint8_t(w));
  return h;
}

// The order must match header_of, since a record carries no markers and a reader can find a field
// only by adding up the widths before it.
void append_record(std::vector<std::uint8_t>* out, const tick_layout& l, const tick_fields& f) {
  put(out, f.time, 2);
  put(out, f.yuan, l.yuan);
  put(out, f.cents, l.cents);
  put(out, f.volume, l.volume);
  put(out, f.direction, l.direction);
  for (int i = 0; i < 5; ++i) put(out, f.ask_price[i], l.ask_price[i]);
  for (int i = 0; i < 5; ++i) put(out, f.bid_price[i], l.bid_price[i]);
  for (int i = 0; i < 5; ++i) put(out, f.ask_volume[i], l.ask_volume[i]);
  for (int i = 0; i < 5; ++i) put(out, f.bid_volume[i], l.bid_volume[i]);
}

// A record in this layout is 2 + 8 + 15 + 15 + 20 + 20 = 80 bytes. The trade price is split into
// yuan and cents, while book prices are single numbers of cents.
const tick_layout usual = {2, 1, 4, 1, {3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}, {4, 4, 4, 4, 4}, {4, 4, 4, 4, 4}};

const tick_fields first = {0,
                           10,
                           5,
                           1200,
                           'B',
                           {1006, 1007, 1008, 1010, 1100},
                           {1005, 1004, 1003, 1000, 999},
                           {100, 200, 300, 400, 500},
                           {600, 700, 800, 900, 1000}};
// The volume of 70000 does not fit 16 bits, and the lower-case direction shows that the letter is
// kept as it was read.
const tick_fields second = {7200,
                            9,
                            99,
                            70000,
                            's',
                            {1000, 1001, 1002, 1003, 1004},
                            {999, 998, 997, 996, 995},
                            {1, 2, 3, 4, 5},
                            {6, 7, 8, 9, 10}};

TEST(decode_ticks, usual_layout_decodes_every_field_in_place) {
  std::vector<std::uint8_t> content = header_of(usual);
  append_record(&content, usual, first);
  append_record(&content, usual, second);
  std::vector<tick_record> ticks;
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 2u);
  const tick_record& t = ticks[0];
  // Unary plus passes a copy, because EXPECT_EQ binds its arguments by reference and the record's
  // fields are not aligned: the volume of ask 1 starts at byte 14.
  EXPECT_EQ(+t.time, 0);
  EXPECT_EQ(t.price, price3::make(10, 5));
  EXPECT_EQ(t.zero, 0);
  EXPECT_EQ(+t.volume, 1200);
  EXPECT_EQ(t.direction, 'B');
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.asks[i].price, price3::from_cents(first.ask_price[i])) << i;
    EXPECT_EQ(t.bids[i].price, price3::from_cents(first.bid_price[i])) << i;
    EXPECT_EQ(+t.asks[i].volume, std::int32_t(first.ask_volume[i])) << i;
    EXPECT_EQ(+t.bids[i].volume, std::int32_t(first.bid_volume[i])) << i;
  }
  EXPECT_EQ(+ticks[1].time, 7200);
  EXPECT_EQ(ticks[1].price, price3::make(9, 99));
  EXPECT_EQ(+ticks[1].volume, 70000);
  EXPECT_EQ(ticks[1].direction, 's');
  // The fifth bid of 995 cents splits into 9 yuan and 95 cents.
  EXPECT_EQ(ticks[1].bids[4].price, price3::make(9, 95));
  EXPECT_EQ(+ticks[1].bids[4].volume, 10);
  // Byte offsets of the decoded record.
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&ticks[0]);
  // A book level takes 7 bytes: two of yuan, one of cents and four of volume. The asks therefore
  // start at 11 and the bids at 11 + 5 * 7 = 46, with the first bid volume at 49. Only low bytes
  // are compared, which expects a little-endian machine.
  EXPECT_EQ(raw[2], 10);     // yuan
  EXPECT_EQ(raw[4], 5);      // cents
  EXPECT_EQ(raw[10], 'B');   // direction
  EXPECT_EQ(raw[11], 1006 / 100);  // ask 1 yuan
  EXPECT_EQ(raw[13], 1006 % 100);  // ask 1 cents
  EXPECT_EQ(raw[14], 100);         // ask 1 volume
  EXPECT_EQ(raw[46], 1005 / 100);  // bid 1 yuan
  EXPECT_EQ(raw[49], 600 & 0xff);  // bid 1 volume
}

// With the bid prices gone a record shrinks from 80 to 65 bytes. A decoder that still stepped over
// them would read the bid volumes from the wrong place, which is why the volumes are checked as
// well.
TEST(decode_ticks, zero_widths_for_bid_prices_leave_them_zero_but_bid_volumes_are_read) {
  tick_layout l = usual;
  l.bid_price = {0, 0, 0, 0, 0};
  std::vector<std::uint8_t> content = header_of(l);
  append_record(&content, l, first);
  std::vector<tick_record> ticks;
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(ticks[0].bids[i].price.is_zero()) << i;
    EXPECT_EQ(+ticks[0].bids[i].volume, std::int32_t(first.bid_volume[i])) << i;
    EXPECT_EQ(+ticks[0].asks[i].volume, std::int32_t(first.ask_volume[i])) << i;
  }
}

TEST(decode_ticks, narrow_fields_are_raw_bytes_and_prices_unsigned_values) {
  // Volume of 3 bytes is copied raw (no sign extension); a 1-byte yuan
  // part fills the low byte; a 4-byte price is an unsigned number of cents;
  // an absent direction stays zero.
  tick_layout l = {1, 1, 3, 0, {4, 1, 2, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 2}};
  tick_fields f{};
  f.time = 14399;
  // 0xfe, like 255, 65535 and the 3-byte volume below, has the top bit of its width set, so a
  // decoder that extended the sign would give a negative or far too large number.
  f.yuan = 0xfe;
  f.cents = 7;
  f.volume = 0xff0001;
  f.ask_price = {123456789, 255, 65535, 0, 0};
  f.bid_price = {99, 0, 0, 0, 0};
  f.ask_volume = {200, 0, 0, 0, 0};
  f.bid_volume = {0, 0, 0, 0, 0xbeef};
  std::vector<std::uint8_t> content = header_of(l);
  append_record(&content, l, f);
  std::vector<tick_record> ticks;
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 1u);
  const tick_record& t = ticks[0];
  EXPECT_EQ(+t.time, 14399);
  EXPECT_EQ(+t.price.yuan, 0xfe);
  EXPECT_EQ(t.price.cents, 7);
  EXPECT_EQ(+t.volume, 0xff0001);
  EXPECT_EQ(t.direction, 0);
  // 123456789 cents are 1234567 yuan and 89 cents; the yuan keep their low 16 bits, 1234567 - 18 *
  // 65536 = 54919.
  EXPECT_EQ(+t.asks[0].price.yuan, std::uint16_t(123456789u / 100));  // kept to 16 bits
  EXPECT_EQ(t.asks[0].price.cents, 89);
  EXPECT_EQ(t.asks[1].price, price3::make(2, 55));
  EXPECT_EQ(t.asks[2].price, price3::make(655, 35));
  EXPECT_TRUE(t.asks[3].price.is_zero());
  EXPECT_EQ(t.bids[0].price, price3::make(0, 99));
  EXPECT_EQ(+t.asks[0].volume, 200);
  EXPECT_EQ(+t.bids[4].volume, 0xbeef);
}

TEST(decode_ticks, trailing_fragment_is_ignored_and_header_alone_gives_nothing) {
  std::vector<std::uint8_t> content = header_of(usual);
  std::vector<tick_record> ticks;
  // A header without records counts as success with no ticks. The list is therefore still empty at
  // the second call, and its size there counts only that call's records.
  ASSERT_TRUE(decode_ticks(content, &ticks));
  EXPECT_TRUE(ticks.empty());
  append_record(&content, usual, first);
  append_record(&content, usual, second);
  // The content drops from 186 to 185 bytes, leaving 79 of the 80 that the second record needs.
  content.resize(content.size() - 1);  // the second record is cut short
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(+ticks[0].volume, 1200);
}

TEST(decode_ticks, appends_to_what_the_list_holds) {
  std::vector<std::uint8_t> content = header_of(usual);
  append_record(&content, usual, second);
  // The three records already present must survive, so the new one lands at index 3.
  std::vector<tick_record> ticks(3);
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(+ticks[3].time, 7200);
}

TEST(decode_ticks, all_widths_zero_gives_time_only_records) {
  const tick_layout none = {0, 0, 0, 0, {}, {}, {}, {}};
  std::vector<std::uint8_t> content = header_of(none);
  // Each record is now just its two-byte time, so five bytes give two records and the last byte is
  // an incomplete third.
  content.insert(content.end(), {0x10, 0x00, 0x20, 0x00, 0x30});
  std::vector<tick_record> ticks;
  ASSERT_TRUE(decode_ticks(content, &ticks));
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(+ticks[0].time, 0x10);
  EXPECT_EQ(+ticks[1].time, 0x20);
  EXPECT_EQ(+ticks[1].volume, 0);
}

TEST(decode_ticks, rejected_contents_append_nothing) {
  struct bad_case {
    const char* what;
    std::vector<std::uint8_t> content;
  };
  // Only the header byte at the given position is wrong; the record after it keeps the usual
  // widths. A rejection therefore comes from the width itself and not from missing data.
  auto with_width = [](std::size_t at, std::uint8_t width) {
    std::vector<std::uint8_t> c = header_of(usual);
    c[at] = width;
    append_record(&c, usual, first);
    return c;
  };
  std::vector<std::uint8_t> wrong_magic = header_of(usual);
  wrong_magic[0] = 0x98;
  std::vector<std::uint8_t> short_header = header_of(usual);
  // One byte short of the full 26-byte header.
  short_header.resize(25);
  const bad_case cases[] = {
      {"empty", {}},
      {"one byte", {0x99}},
      {"wrong magic", wrong_magic},
      {"magic only", {0x99, 0xff}},
      {"header cut short", short_header},
      {"yuan width 3", with_width(2, 3)},
      {"cents width 2", with_width(3, 2)},
      {"volume width 5", with_width(4, 5)},
      {"direction width 2", with_width(5, 2)},
      {"ask price width 5", with_width(6, 5)},
      {"bid price width -1", with_width(12, 0xff)},
      {"ask volume width 127", with_width(18, 127)},
      {"bid volume width -128", with_width(25, 0x80)},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting with one record shows both that nothing was appended and that the list was not
    // cleared.
    std::vector<tick_record> ticks(1);
    EXPECT_FALSE(decode_ticks(c.content, &ticks));
    EXPECT_EQ(ticks.size(), 1u);
  }
}

}  // namespace
