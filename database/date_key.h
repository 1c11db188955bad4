// Date key: a calendar date as one unsigned 32-bit number,
// year * 65536 + month * 256 + day, so that keys order chronologically as
// plain unsigned numbers. Its stored 4-byte form is day_date (day_date.h);
// date_stamp converts with date_key() / from_date_key().
#pragma once

#include <cstdint>

using date_key = std::uint32_t;

constexpr date_key make_date_key(unsigned year, unsigned month, unsigned day) {
  return date_key(year & 0xffff) << 16 | date_key(month & 0xff) << 8 | date_key(day & 0xff);
}
constexpr unsigned date_key_year(date_key key) { return key >> 16; }
constexpr unsigned date_key_month(date_key key) { return key >> 8 & 0xff; }
constexpr unsigned date_key_day(date_key key) { return key & 0xff; }
