// day_date: the 4-byte stored form of a date key, as market data files, the
// trading calendar and trade records carry it: day (u8), month (u8),
// year (u16). Read as one little-endian u32 it equals the date key
// year * 65536 + month * 256 + day, and dates compare as such numbers.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

#include "database/date_key.h"
#include "database/date_stamp.h"

#pragma pack(push, 1)
struct day_date {
  std::uint8_t day;
  std::uint8_t month;
  std::uint16_t year;

  static constexpr day_date make(unsigned year, unsigned month, unsigned day) {
    return day_date{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                    static_cast<std::uint16_t>(year)};
  }
  static constexpr day_date from_key(date_key key) {
    return make(date_key_year(key), date_key_month(key), date_key_day(key));
  }
  // Takes the stamp's year, month and day.
  static constexpr day_date from_stamp(const date_stamp& stamp) {
    return make(stamp.year(), stamp.month(), stamp.day());
  }

  constexpr date_key key() const { return make_date_key(year, month, day); }
  // The date as a stamp with zero time; fields wider than the stamp's bit
  // fields are cut to them.
  constexpr date_stamp to_stamp() const { return date_stamp::make(year, month, day); }

  friend constexpr bool operator==(const day_date& a, const day_date& b) { return a.key() == b.key(); }
  friend constexpr std::strong_ordering operator<=>(const day_date& a, const day_date& b) {
    return a.key() <=> b.key();
  }
};
#pragma pack(pop)

static_assert(sizeof(day_date) == 4);
static_assert(offsetof(day_date, day) == 0);
static_assert(offsetof(day_date, month) == 1);
static_assert(offsetof(day_date, year) == 2);
