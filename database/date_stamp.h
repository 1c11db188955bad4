// date_stamp: a moment as one little-endian 48-bit bit field in 6 bytes.
//
//   bits 0-10 year, 11-15 zero, 16-19 month (1-12), 20-24 day (1-31),
//   25-29 hour, 30-35 minute, 36-41 second, 42-47 zero.
//
// A date is a stamp whose time fields are zero. Two stamps are equal when
// their six fields are equal (the zero bits do not take part).
//
// Ordering: stamps order chronologically by year, month, day, hour, minute,
// second (operator<=>); before_date/same_date compare only the dates.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct date_stamp {
  std::uint8_t bytes[6];

  static constexpr date_stamp make(unsigned year, unsigned month, unsigned day, unsigned hour = 0,
                                   unsigned minute = 0, unsigned second = 0) {
    date_stamp s{};
    s.set_bits((std::uint64_t(year) & 0x7ff) | (std::uint64_t(month) & 0xf) << 16 |
               (std::uint64_t(day) & 0x1f) << 20 | (std::uint64_t(hour) & 0x1f) << 25 |
               (std::uint64_t(minute) & 0x3f) << 30 | (std::uint64_t(second) & 0x3f) << 36);
    return s;
  }

  constexpr std::uint64_t bits() const {
    std::uint64_t v = 0;
    for (int i = 5; i >= 0; --i) v = v << 8 | bytes[i];
    return v;
  }
  constexpr void set_bits(std::uint64_t v) {
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  constexpr unsigned year() const { return unsigned(bits() & 0x7ff); }
  constexpr unsigned month() const { return unsigned(bits() >> 16 & 0xf); }
  constexpr unsigned day() const { return unsigned(bits() >> 20 & 0x1f); }
  constexpr unsigned hour() const { return unsigned(bits() >> 25 & 0x1f); }
  constexpr unsigned minute() const { return unsigned(bits() >> 30 & 0x3f); }
  constexpr unsigned second() const { return unsigned(bits() >> 36 & 0x3f); }

  // Keeps hour, minute and second; the date bits become zero.
  constexpr date_stamp time_only() const {
    date_stamp s{};
    s.set_bits(bits() & (std::uint64_t(0x1ffff) << 25));
    return s;
  }
  // Sets the time fields, keeping the date.
  constexpr void set_time(unsigned hour, unsigned minute, unsigned second) {
    *this = make(year(), month(), day(), hour, minute, second);
  }

  // Keeps year, month and day; the time fields become zero.
  constexpr date_stamp date_only() const { return make(year(), month(), day()); }

  // Year, month and day as one number year * 65536 + month * 256 + day: the
  // date key, which orders dates as plain unsigned numbers.
  constexpr std::uint32_t date_key() const {
    return std::uint32_t(year()) << 16 | std::uint32_t(month()) << 8 | std::uint32_t(day());
  }
  // The date of a date key, time zero. Fields wider than the stamp's bit
  // field widths are cut to them.
  static constexpr date_stamp from_date_key(std::uint32_t key) {
    return make(key >> 16 & 0xffff, key >> 8 & 0xff, key & 0xff);
  }

  // Seconds of the time of day (hour * 3600 + minute * 60 + second).
  constexpr unsigned seconds_of_day() const { return hour() * 3600 + minute() * 60 + second(); }

  friend constexpr bool operator==(const date_stamp& a, const date_stamp& b) {
    constexpr std::uint64_t fields = 0x3ffffff07ffull;  // all but the zero bits
    return (a.bits() & fields) == (b.bits() & fields);
  }
  // Chronological order.
  friend constexpr std::strong_ordering operator<=>(const date_stamp& a, const date_stamp& b) {
    if (auto c = a.date_key() <=> b.date_key(); c != 0) return c;
    return a.seconds_of_day() <=> b.seconds_of_day();
  }
};

// Compare the dates of two stamps only (time fields ignored).
constexpr bool same_date(const date_stamp& a, const date_stamp& b) { return a.date_key() == b.date_key(); }
constexpr bool before_date(const date_stamp& a, const date_stamp& b) { return a.date_key() < b.date_key(); }
#pragma pack(pop)

static_assert(sizeof(date_stamp) == 6);
