// Mutated market records through the quote refresh and the chart scaling:
// the input is one five-minute record (the replay day's 48 bars), then tick
// records, as the files give them. What the readers keep (the records that
// lie inside market_ranges.h; others make their file count as damaged) is
// refreshed at every tick time, forward and back, and scaled as the chart
// scales amounts. Under the sanitizers no arithmetic may overflow, and the
// quote's totals stay inside what 64 bits hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/five_minute_record.h"
#include "database/market_data/market_ranges.h"
#include "database/stocks/quote_refresh.h"
#include "database/stocks/stock_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + sizeof(five_minute_record)) return 0;
  const bool index = data[0] & 1;
  five_minute_record record;
  std::memcpy(&record, data + 1, sizeof record);
  const std::uint8_t* rest = data + 1 + sizeof record;
  const std::size_t rest_size = size - 1 - sizeof record;

  stock_data s;
  s.header.present = 1;
  s.header.state = STOCK_READY;
  std::memcpy(s.market, index ? "zs" : "sz", 3);
  bool bars_sound = true;
  for (const bar_record& bar : record.bars) bars_sound = bars_sound && bar_within_market(bar);
  if (bars_sound) s.five_minute_bars.assign(std::begin(record.bars), std::end(record.bars));

  std::vector<tick_record> ticks(rest_size / sizeof(tick_record));
  if (!ticks.empty()) std::memcpy(ticks.data(), rest, ticks.size() * sizeof(tick_record));
  // The ticks of a day are in time order within the trading day.
  for (tick_record& t : ticks) t.time = static_cast<std::uint16_t>(t.time % 14401);
  std::stable_sort(ticks.begin(), ticks.end(), [](const tick_record& a, const tick_record& b) { return a.time < b.time; });
  if (!ticks_within_market(ticks.data(), ticks.size(), index)) return 0;  // the tick file counts as damaged
  if (ticks.empty()) return 0;  // a stock without ticks is never refreshed from bars alone
  s.ticks = std::move(ticks);

  std::vector<int> times;
  for (const tick_record& t : s.ticks) times.push_back(t.time);
  times.push_back(14400);
  for (int now : times) refresh_quote(s, now);
  for (auto it = times.rbegin(); it != times.rend(); ++it) refresh_quote(s, *it);

  const std::int64_t volume = s.header.volume, amount = s.header.amount;
  if (volume < 0 || amount < 0) std::abort();
  // The chart's scaling of a kept daily or five-minute amount.
  for (const bar_record& bar : s.five_minute_bars) {
    const std::int64_t scaled = bar.amount * 100;
    if (scaled < 0) std::abort();
  }
  return 0;
}
