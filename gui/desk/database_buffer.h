// database_buffer: the one holder of a buffer the database hands out (chart
// bars, ticks, orders, positions, trades). The database allocates these
// buffers itself and only it may free them (release_buffer); the holder
// gives the buffer back when it goes, on every path, and reads it as a
// range of `count` records (none when the buffer is null or the count is
// not positive).
//
// Take the pointer first and the count after: a count that the same call
// fills (chart_info::count) must be read once the call has returned, so
// never build the holder from the call and its count in one expression.
#pragma once

#include <cstddef>
#include <vector>

#include "database/database_interface.h"

template <typename T>
class database_buffer {
 public:
  // `db` gave out `records`; it must outlive the holder.
  database_buffer(database_interface* db, T* records, int count)
      : db_(db), records_(records), count_(records && count > 0 ? std::size_t(count) : 0) {}
  ~database_buffer() {
    if (records_ && db_) db_->release_buffer(records_);
  }
  database_buffer(const database_buffer&) = delete;
  database_buffer& operator=(const database_buffer&) = delete;

  // Whether the database handed out a buffer at all (it may with no record).
  bool held() const { return records_ != nullptr; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const T* begin() const { return records_; }
  const T* end() const { return records_ + count_; }
  const T& operator[](std::size_t i) const { return records_[i]; }
  // The records from `first` on (none when `first` is past the end).
  std::vector<T> copy(std::size_t first = 0) const {
    if (first >= count_) return {};
    return std::vector<T>(records_ + first, records_ + count_);
  }

 private:
  database_interface* db_;
  T* records_;
  std::size_t count_;
};
