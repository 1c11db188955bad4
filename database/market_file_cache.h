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
// Module-wide (used by lookups without a stock): shared_daily_cache holds
// the one daily file last read, guarded by its own lock (daily_file_lock),
// which the lookup holds from the cache check to the end of the search.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "database/daily_record.h"
#include "database/five_minute_record.h"

struct daily_year {
  unsigned year = 0;
  std::vector<daily_record> records;  // ascending dates
};

struct stock_daily_cache {
  std::vector<daily_year> years;
  void clear() { years.clear(); }
};

struct five_minute_month {
  unsigned year = 0;
  unsigned month = 0;
  std::vector<five_minute_record> records;
};

struct stock_five_minute_cache {
  std::vector<five_minute_month> months;
  void clear() { months.clear(); }
};

struct shared_daily_cache {
  std::mutex daily_file_lock;  // guards everything below
  bool loaded = false;         // path and records hold a file that was read
  std::string path;
  std::vector<daily_record> records;
};

// The module's one shared_daily_cache, made on first use, kept until the
// module is unloaded.
shared_daily_cache& module_daily_cache();
