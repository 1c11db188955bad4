// Arbitrary bytes as the unpacked content of the daily, five-minute and
// whole-file kinds: whole records only are taken, and the daily search over
// records in any order (the files are outside input) stays inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/market_data/daily_bar_lookup.h"
#include "database/date_limit_record.h"
#include "database/ex_record.h"
#include "database/five_minute_record.h"
#include "database/gb_record.h"
#include "database/market_data/market_file_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first four bytes choose the date looked up; the rest is the content.
  day_date wanted;
  std::memcpy(&wanted, data, sizeof wanted);
  std::vector<std::uint8_t> content(data + 4, data + size);

  auto daily = records_of<daily_record>(content);
  if (daily.size() != content.size() / sizeof(daily_record)) std::abort();
  if (!daily.empty()) {
    int position = -2;
    const date_stamp date = date_stamp::make(wanted.year, wanted.month, wanted.day);
    if (find_daily_record(daily, date, &position)) {
      if (position < 0 || position >= static_cast<int>(daily.size())) std::abort();
      if (daily[static_cast<std::size_t>(position)].date.key() != day_date::from_stamp(date).key()) std::abort();
    } else if (position < -1 || position >= static_cast<int>(daily.size())) {
      std::abort();
    }
  }
  if (records_of<five_minute_record>(content).size() != content.size() / sizeof(five_minute_record)) std::abort();
  if (records_of<ex_record>(content).size() != content.size() / sizeof(ex_record)) std::abort();
  if (records_of<gb_record>(content).size() != content.size() / sizeof(gb_record)) std::abort();
  if (records_of<day_date>(content).size() != content.size() / sizeof(day_date)) std::abort();
  if (records_of<date_limit_record>(content).size() != content.size() / sizeof(date_limit_record)) std::abort();
  return 0;
}
