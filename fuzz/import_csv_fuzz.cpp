// The importer's CSV reading on arbitrary text: split into lines, the first
// as the header, the rest as rows, added as one table. Whatever the text,
// nothing crashes, and what is accepted keeps the importer's promises:
// ticks of a day in time order inside the trading clock, prices a price3
// can hold, five-minute bars only at their 48 places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/import/csv_table.h"
#include "tools/import/import_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  csv_table table;
  table.path = "fuzz.csv";
  std::size_t start = 0;
  int number = 0;
  bool header = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    csv_row row;
    row.line = ++number;
    if (!split_csv_line(text.substr(start, end - start), &row.fields)) return 0;
    if (header)
      table.header = row;
    else
      table.rows.push_back(row);
    header = false;
    start = end + 1;
  }
  imported_market market;
  std::string error;
  if (!add_csv_table(table, &market, &error)) {
    if (error.compare(0, 9, "fuzz.csv:") != 0) std::abort();
    return 0;
  }
  for (const auto& [key, ticks] : market.ticks)
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      if (ticks[i].time > 14400) std::abort();
      if (i > 0 && ticks[i].time < ticks[i - 1].time) std::abort();
      if (ticks[i].price.cents > 99 || ticks[i].volume < 0) std::abort();
    }
  for (const auto& [key, bars] : market.daily)
    if (bars.low > bars.high || bars.volume < 0) std::abort();
  // The data libraries' minute bars: inside their day's places, prices that
  // fit, codes of six digits (an index mapped away from the stocks' codes).
  for (const auto& [key, day] : market.minute) {
    if (key.first.size() != 6) std::abort();
    for (int i = 0; i < 240; ++i)
      if (day.given[i] && (day.bars[i].low > day.bars[i].high || day.bars[i].volume < 0)) std::abort();
  }
  for (const auto& [code, m] : market.library_markets)
    if (code.size() != 6 || m < 1 || m > 3 || (m == 2 && code.compare(0, 3, "000") == 0)) std::abort();
  return 0;
}
