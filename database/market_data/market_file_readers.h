// Whole-file readers of the packed market data files: the unpacked content
// taken as whole fixed-size records, a trailing fragment shorter than one
// record ignored. A missing, truncated or foreign file (wrong magic,
// content size 0, damaged stream) gives no records and false.
//
// Every reader replaces `*out`. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "database/date_limit_record.h"
#include "database/day_date.h"
#include "database/ex_record.h"
#include "database/gb_record.h"

// The whole records of type R in `content` (trailing fragment ignored).
template <class R>
std::vector<R> records_of(const std::uint8_t* content, std::size_t size) {
  static_assert(std::is_trivially_copyable_v<R> && alignof(R) == 1, "packed records only");
  std::vector<R> records(size / sizeof(R));
  if (!records.empty()) std::memcpy(records.data(), content, records.size() * sizeof(R));
  return records;
}
template <class R>
std::vector<R> records_of(const std::vector<std::uint8_t>& content) {
  return records_of<R>(content.data(), content.size());
}

// Corporate actions (kind ex), 24-byte records in file order.
bool read_ex_file(const std::string& path, std::vector<ex_record>* out);
// Share capital (kind gb), 12-byte records in file order (newest first).
bool read_gb_file(const std::string& path, std::vector<gb_record>* out);
// Trading calendar ("tl.db"), 4-byte dates in file order (ascending).
bool read_calendar_file(const std::string& path, std::vector<day_date>* out);
// Listing dates ("date_limit.db"), 8-byte records in file order.
bool read_date_limit_file(const std::string& path, std::vector<date_limit_record>* out);
