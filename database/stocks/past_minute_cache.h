// The one-minute bars of earlier days, kept after they were built from
// their tick files so that a chart asked for again does not read and
// decode those files again. An earlier day's ticks never change during a
// replay, so a kept day gives exactly the bars its file gives.
//
// Bounded: holding more than the given number of bars in all drops the
// days used least recently. Thread-safe (a lock of its own, taken inside
// any other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/chart_bar.h"
#include "database/date_key.h"

class past_minute_cache {
 public:
  explicit past_minute_cache(std::size_t max_bars) : max_bars_(max_bars) {}

  // Appends the kept bars of (market, code, day) to `*bars`; false when
  // that day is not kept.
  bool find(const std::string& market, std::int32_t code, date_key day, std::vector<chart_bar>* bars);
  // Keeps the bars of a day (replacing what was kept for it).
  void keep(const std::string& market, std::int32_t code, date_key day, const std::vector<chart_bar>& bars);
  void clear();

  std::size_t kept_bars() const;
  std::size_t kept_days() const;

 private:
  struct entry {
    std::string key;
    std::vector<chart_bar> bars;
  };
  static std::string key_of(const std::string& market, std::int32_t code, date_key day);
  void drop_oldest_while_full();  // caller holds lock_

  const std::size_t max_bars_;
  mutable std::mutex lock_;
  std::list<entry> by_use_;  // most recently used first
  std::unordered_map<std::string, std::list<entry>::iterator> by_key_;
  std::size_t bars_ = 0;
};
