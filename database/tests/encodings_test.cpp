// Date stamps, date keys, day_date, trading_seconds and price3.
#include <gtest/gtest.h>

#include <cstring>

#include "database/date_key.h"
#include "database/date_stamp.h"
#include "database/day_date.h"
#include "database/price3.h"
#include "database/trading_seconds.h"

namespace {

TEST(date_stamp_encoding, bit_layout_of_a_moment) {
  const date_stamp s = date_stamp::make(2010, 1, 4, 14, 59, 59);
  // year | month << 16 | day << 20 | hour << 25 | minute << 30 | second << 36
  const std::uint64_t expected = 2010ull | 1ull << 16 | 4ull << 20 | 14ull << 25 | 59ull << 30 | 59ull << 36;
  EXPECT_EQ(s.bits(), expected);
  std::uint8_t bytes[6];
  // The lowest bits come first. 2010 is 0x7da, so byte 0 is 0xda and byte 1 is 0x07; month 1 and
  // day 4 share byte 2 as 0x41.
  for (int i = 0; i < 6; ++i) bytes[i] = std::uint8_t(expected >> (8 * i));
  EXPECT_EQ(std::memcmp(s.bytes, bytes, 6), 0);
}

TEST(date_stamp_encoding, date_key_both_ways) {
  const date_stamp s = date_stamp::make(2009, 12, 31, 10, 15, 3);
  // The sum is 131664927, or 0x07d90c1f: year, month and day can be read off the hex digits.
  EXPECT_EQ(s.date_key(), 2009u * 65536 + 12 * 256 + 31);
  EXPECT_EQ(s.date_key(), make_date_key(2009, 12, 31));
  // The key has no time of day, so the way back gives midnight and not 10:15:03.
  const date_stamp back = date_stamp::from_date_key(s.date_key());
  EXPECT_EQ(back, date_stamp::make(2009, 12, 31));
  EXPECT_EQ(back, s.date_only());
  EXPECT_EQ(back.hour() + back.minute() + back.second(), 0u);
  EXPECT_EQ(date_key_year(s.date_key()), 2009u);
  EXPECT_EQ(date_key_month(s.date_key()), 12u);
  EXPECT_EQ(date_key_day(s.date_key()), 31u);
}

TEST(date_stamp_encoding, time_only_and_ordering) {
  const date_stamp s = date_stamp::make(2010, 1, 4, 9, 30, 0);
  const date_stamp t = s.time_only();
  EXPECT_EQ(t.year() + t.month() + t.day(), 0u);
  EXPECT_EQ(t.hour(), 9u);
  EXPECT_EQ(t.minute(), 30u);
  // The year sits in the lowest bits and the second in the highest, so comparing bits() as numbers
  // would not give time order. The comparison has to go from year down to second.
  EXPECT_LT(date_stamp::make(2009, 12, 31, 15, 0, 0), date_stamp::make(2010, 1, 4, 9, 30, 0));
  EXPECT_LT(date_stamp::make(2010, 1, 4, 9, 30, 0), date_stamp::make(2010, 1, 4, 9, 30, 1));
  EXPECT_TRUE(same_date(date_stamp::make(2010, 1, 4, 9), date_stamp::make(2010, 1, 4, 15)));
  EXPECT_TRUE(before_date(date_stamp::make(2009, 12, 31, 23), date_stamp::make(2010, 1, 4)));
  // The time of day plays no part: 23:00 on the 4th is not before midnight of the same date.
  EXPECT_FALSE(before_date(date_stamp::make(2010, 1, 4, 23), date_stamp::make(2010, 1, 4)));
}

TEST(date_stamp_encoding, zero_bits_take_no_part_in_equality) {
  date_stamp a = date_stamp::make(2010, 1, 4, 9, 30, 0);
  date_stamp b = a;
  // The year takes bits 0 to 10, which leaves the upper five bits of byte 1 unused; the second
  // ends at bit 41, which leaves the upper six of byte 5.
  b.bytes[1] |= 0xf8;  // bits 11-15
  b.bytes[5] |= 0xfc;  // bits 42-47
  EXPECT_EQ(a, b);
  EXPECT_EQ(a <=> b, std::strong_ordering::equal);
}

TEST(day_date_encoding, bytes_read_as_the_date_key) {
  const day_date d = day_date::make(2010, 1, 4);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &d, 4);
  // The day comes first and the high byte of the year last. Put together from the lowest byte up,
  // as below, they give the date key on a machine of either byte order.
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 2010 & 0xff);
  EXPECT_EQ(bytes[3], 2010 >> 8);
  std::uint32_t as_number = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                            std::uint32_t(bytes[3]) << 24;
  EXPECT_EQ(as_number, 2010u * 65536 + 1 * 256 + 4);
  EXPECT_EQ(d.key(), as_number);
  EXPECT_EQ(day_date::from_key(as_number), d);
  EXPECT_EQ(day_date::from_stamp(date_stamp::make(2010, 1, 4, 13, 5, 0)), d);
  EXPECT_EQ(d.to_stamp(), date_stamp::make(2010, 1, 4));
}

TEST(day_date_encoding, keys_across_a_year_end_order_as_unsigned_numbers) {
  const date_key a = make_date_key(2009, 12, 31);
  const date_key b = make_date_key(2010, 1, 4);
  EXPECT_LT(a, b);
  EXPECT_LT(day_date::make(2009, 12, 31), day_date::make(2010, 1, 4));
  // Day and month bytes never outweigh the year.
  EXPECT_LT(make_date_key(2009, 12, 31), make_date_key(2010, 1, 1));
  EXPECT_LT(make_date_key(2010, 1, 31), make_date_key(2010, 2, 1));
}

// Used in both directions: seconds is the expected result in the first test below and the input in
// the second.
struct clock_case {
  unsigned hour, minute, second;
  int seconds;
};

TEST(trading_seconds_encoding, from_time_of_day) {
  // Two sessions of 7200 seconds are joined, so 11:30 and 13:00 both give 7200. 11:59:59 simply
  // counts on to 8999, the same as 13:29:59. The hour before the opening is negative, the hour
  // from 15:00 stays at 14400, and noon or hours further out give 0.
  const clock_case cases[] = {
      {9, 30, 0, 0},      {11, 29, 59, 7199},  {13, 0, 0, 7200},  {14, 59, 59, 14399}, {15, 0, 0, 14400},
      {15, 59, 59, 14400}, {12, 15, 0, 0},     {9, 0, 0, -1800},  {9, 29, 59, -1},     {10, 0, 0, 1800},
      {11, 30, 0, 7200},  {11, 59, 59, 8999},  {13, 29, 59, 8999}, {12, 0, 0, 0},      {12, 59, 59, 0},
      {8, 59, 0, 0},      {16, 0, 0, 0},       {0, 0, 0, 0},      {14, 0, 0, 10800},
  };
  for (const clock_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
    EXPECT_EQ(trading_seconds_of(c.hour, c.minute, c.second), c.seconds);
    EXPECT_EQ(trading_seconds_of(date_stamp::make(2010, 1, 4, c.hour, c.minute, c.second)), c.seconds);
  }
}

TEST(trading_seconds_encoding, back_to_time_of_day) {
  // 7200 goes back to 13:00, not 11:30. Values past the close stop at 15:00. The opening is 34200
  // seconds after midnight, so -40000 would fall on the day before and stops at 0:00 instead.
  const clock_case cases[] = {
      {9, 30, 0, 0},     {11, 29, 59, 7199}, {13, 0, 0, 7200},  {14, 59, 59, 14399}, {15, 0, 0, 14400},
      {15, 0, 0, 20000}, {9, 59, 59, 1799},  {10, 0, 0, 1800},  {10, 59, 59, 5399},  {11, 0, 0, 5400},
      {13, 59, 59, 10799}, {14, 0, 0, 10800}, {9, 29, 59, -1},  {9, 0, 0, -1800},    {0, 0, 0, -40000},
  };
  for (const clock_case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The stamp starts with a time of 1:02:03, so a field left unwritten would show.
    const date_stamp s = with_trading_time(date_stamp::make(2010, 1, 4, 1, 2, 3), c.seconds);
    EXPECT_EQ(s.hour(), c.hour);
    EXPECT_EQ(s.minute(), c.minute);
    EXPECT_EQ(s.second(), c.second);
    EXPECT_EQ(s.date_key(), make_date_key(2010, 1, 4));  // the date stays
    EXPECT_EQ(s.bits() >> 42, 0u);                      // nothing spills into the zero bits
  }
}

TEST(trading_seconds_encoding, every_trading_second_round_trips) {
  // From 9:00 to 15:00. The lunch break causes no gap, because 7199 is 11:29:59 and 7200 is
  // 13:00:00.
  for (int t = -1800; t <= 14400; ++t) {
    date_stamp s = date_stamp::make(2010, 1, 4);
    set_trading_time(&s, t);
    ASSERT_EQ(trading_seconds_of(s), t) << t;
  }
}

TEST(price3_encoding, compares_by_yuan_then_cents) {
  // The second number counts cents: 5 means 0.05, not 0.5.
  EXPECT_LT(price3::make(10, 5), price3::make(10, 50));
  EXPECT_LT(price3::make(9, 99), price3::make(10, 0));
  EXPECT_GT(price3::make(10, 0), price3::make(9, 99));
  EXPECT_EQ(price3::make(10, 5), price3::from_cents(1005));
  EXPECT_EQ(price3::make(10, 50).in_cents(), 1050);
  EXPECT_TRUE(price3::make(0, 0).is_zero());
  EXPECT_FALSE(price3::make(0, 1).is_zero());
  EXPECT_FALSE(price3::make(1, 0).is_zero());
  // 0x1234 gives the two yuan bytes different values, which shows that the low one is stored
  // first. The cents follow directly in the third byte.
  const price3 p = price3::make(0x1234, 56);
  std::uint8_t bytes[3];
  std::memcpy(bytes, &p, 3);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(bytes[2], 56);
}

}  // namespace
