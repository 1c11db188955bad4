// Market data for stock tests and benchmarks, made from small tables: ticks,
// daily and five-minute bars, corporate actions and share capital, written
// as packed files into the data tree of a program directory, where the
// offline data access ("data_local.txt") finds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/bar_record.h"
#include "database/daily_record.h"
#include "database/day_date.h"
#include "database/ex_record.h"
#include "database/five_minute_record.h"
#include "database/gb_record.h"
#include "database/market_data/market_of_code.h"
#include "database/tick_record.h"

namespace stock_fixture {

// A trade at `time` (trading_seconds) of `cents` for `volume` shares with
// direction 'B' or 'S', and a book around it: asks from price + 1 cent up,
// bids from the price down, level i volume (i + 1) * 100 + `book_shift`.
tick_record tick(int time, std::int64_t cents, std::int32_t volume, char direction = 'B', int book_shift = 0);

// The unpacked tick file of `ticks` (fixed widths: yuan 2, cents 1, volume 4,
// direction 1, every book price and volume 4).
std::vector<std::uint8_t> tick_file(const std::vector<tick_record>& ticks);

// The 48 five-minute bars of a day's ticks: bar i holds the trades of
// trading_seconds [300 i, 300 (i + 1)), the last one also the 15:00:00
// closing trade; an interval without trades is all zero.
five_minute_record five_minute_bars_of(day_date date, const std::vector<tick_record>& ticks);

// The daily bar of a day's ticks (amount in cents).
daily_record daily_bar_of(day_date date, const std::vector<tick_record>& ticks);

// A plain daily bar.
daily_record daily(day_date date, std::int64_t open, std::int64_t close, std::int64_t high, std::int64_t low,
                   std::int64_t volume, std::int64_t amount = 0);

// Every weekday from `first` to `last`, inclusive (a plausible calendar).
std::vector<day_date> weekdays(day_date first, day_date last);

// Writes packed market files under <program_dir>data/ (program_dir() must
// name the test's directory); the paths come from data_file_path with
// `market`. Each answers false when the file could not be written.
class writer {
 public:
  explicit writer(market_lookup market) : market_(std::move(market)) {}
  bool ticks(const char* code, day_date date, const std::vector<tick_record>& ticks) const;
  bool raw_ticks(const char* code, day_date date, const std::vector<std::uint8_t>& content) const;
  // All the records of one year (or month) go in one call.
  bool daily(const char* code, unsigned year, const std::vector<daily_record>& records) const;
  bool five_minute(const char* code, unsigned year, unsigned month, const std::vector<five_minute_record>& records) const;
  bool actions(const char* code, const std::vector<ex_record>& records) const;
  bool float_shares(const char* code, const std::vector<gb_record>& records) const;
  // The local path of a file of the kind (data_kind value) for the code and date.
  std::string path(int kind, const char* code, day_date date) const;

 private:
  bool write(int kind, const char* code, day_date date, const std::uint8_t* content, std::size_t size) const;
  market_lookup market_;
};

ex_record action(day_date date, int operation, double operand);
gb_record float_share_record(day_date date, std::int32_t shares);

}  // namespace stock_fixture
