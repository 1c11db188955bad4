// Caches of daily and five-minute files.
//
// Per stock (embedded in the stock data object, freed with it; no lock of
// their own: the owner of the stock data serialises the lookups):
//   stock_daily_cache        one array of daily records per calendar year
//                            loaded, in load order;
//   stock_five_minute_cache  one array of five-minute records per calendar
//                            month loaded, in load order.
// A year or month is read at most once per stock, even if its file later
// changes on the server. An array is keyed by the year (and month) it was
// loaded for, so a file without records still counts as loaded.
//
// Module-wide (used by lookups without a stock; the module's one is
// database_module_state::daily_cache): shared_daily_cache holds
// the one daily file last read, guarded by its own lock (daily_file_lock),
// which the lookup holds from the cache check to the end of the search.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "database/daily_record.h"
#include "database/five_minute_record.h"
#include "support/data_file_update.h"

// The files of one stock that could not be had, by local path, with the
// tick count of the failure. Within the data file update's check interval a
// lookup neither asks for such a file again nor shows its failure again, so
// one operation that walks many days of a missing file shows it once.
// Guarded like the cache that holds it.
struct failed_files {
  std::map<std::string, std::uint64_t> at;

  bool recent(const std::string& path, std::uint64_t now) const {
    auto it = at.find(path);
    return it != at.end() && now - it->second < data_file_check_interval_ms;
  }
  void note(const std::string& path, std::uint64_t now) { at[path] = now; }
  void forget(const std::string& path) { at.erase(path); }
};

struct daily_year {
  unsigned year = 0;
  std::vector<daily_record> records;  // ascending dates
};

struct stock_daily_cache {
  std::vector<daily_year> years;
  failed_files failed;
  void clear() {
    years.clear();
    failed.at.clear();
  }
};

struct five_minute_month {
  unsigned year = 0;
  unsigned month = 0;
  std::vector<five_minute_record> records;
};

struct stock_five_minute_cache {
  std::vector<five_minute_month> months;
  failed_files failed;
  void clear() {
    months.clear();
    failed.at.clear();
  }
};

struct shared_daily_cache {
  std::mutex daily_file_lock;  // guards everything below
  bool loaded = false;         // path and records hold a file that was read
  std::string path;
  std::vector<daily_record> records;
};
