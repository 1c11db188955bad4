// The market most stock integration tests replay, written into a
// stock_world: calendar 2008-11-03 .. 2009-06-30 (weekdays), replay day
// Wednesday 2009-03-04.
//
//   000001 (sz)  daily bars every weekday 2008-11-03 .. 2009-04-30 except the
//                suspended Monday 2009-03-02; tick files of the replay day and
//                of the five earlier days with data; five-minute files of every
//                month; share capital 50,000 from 2008, 60,000 from 2009-03-03
//   399001 (zs)  an index: daily bars, five-minute files and the replay day's ticks
//   600000 (sh)  like 000001 but without any tick file before the replay day
#pragma once

#include <map>
#include <random>
#include <vector>

#include "database/tests/stock_market_fixture.h"
#include "database/tests/stock_world.h"

namespace stock_scenario {

inline const day_date first_day = day_date::make(2008, 11, 3);
inline const day_date last_day = day_date::make(2009, 6, 30);
inline const day_date replay_day = day_date::make(2009, 3, 4);
inline const day_date suspended_day = day_date::make(2009, 3, 2);
inline const day_date last_data_day = day_date::make(2009, 4, 30);
// The earlier days with data of 000001, newest first.
inline const std::vector<day_date> earlier_days = {day_date::make(2009, 3, 3), day_date::make(2009, 2, 27),
                                                   day_date::make(2009, 2, 26), day_date::make(2009, 2, 25),
                                                   day_date::make(2009, 2, 24)};

// A day of trades every 10-20 seconds from 9:30:05 to the 15:00:00 close,
// prices near `base` cents.
inline std::vector<tick_record> day_of_ticks(unsigned seed, std::int64_t base) {
  std::mt19937 random(seed);
  std::vector<tick_record> ticks;
  std::int64_t cents = base;
  for (int t = 5; t < 14400; t += 10 + int(random() % 11)) {
    cents = std::max<std::int64_t>(1, cents + int(random() % 5) - 2);
    ticks.push_back(stock_fixture::tick(t, cents, 100 * int(1 + random() % 20), random() % 3 == 0 ? 'S' : 'B',
                                        int(random() % 50)));
  }
  ticks.push_back(stock_fixture::tick(14400, cents, 1000, 'B'));
  return ticks;
}

// The ticks of a day of a code (the same whenever asked).
inline std::vector<tick_record> ticks_of(const char* code, day_date day) {
  return day_of_ticks(day.key() ^ unsigned(code_number(code)), code_number(code) == 399001 ? 250000 : 1000);
}

// A daily bar of a day without a tick file: prices from the date.
inline daily_record quiet_daily(day_date d, std::int64_t volume) {
  const std::int64_t close = 1000 + d.day;
  return stock_fixture::daily(d, close - 3, close, close + 10, close - 10, volume, volume * close);
}

// A five-minute day without a tick file: one trade a bar at the daily close.
inline five_minute_record quiet_five_minutes(day_date d) {
  std::vector<tick_record> ticks;
  for (int i = 0; i < 48; ++i) ticks.push_back(stock_fixture::tick(i * 300 + 1, 1000 + d.day, 100));
  return stock_fixture::five_minute_bars_of(d, ticks);
}

struct market {
  std::vector<day_date> calendar;
};

// Writes one code's files. `tick_days`: the days that get a tick file (the
// others get quiet bars).
inline void write_code(stock_world& world, const char* code, const std::vector<day_date>& calendar,
                       const std::vector<day_date>& tick_days, bool float_shares) {
  std::map<unsigned, std::vector<daily_record>> years;
  std::map<unsigned, std::vector<five_minute_record>> months;
  std::int64_t volume = 100000;
  for (day_date d : calendar) {
    if (d > last_data_day) break;
    if (d == suspended_day) continue;
    volume += 1000;
    const bool has_ticks = std::find(tick_days.begin(), tick_days.end(), d) != tick_days.end();
    if (has_ticks) {
      const std::vector<tick_record> ticks = ticks_of(code, d);
      world.files.ticks(code, d, ticks);
      years[d.year].push_back(stock_fixture::daily_bar_of(d, ticks));
      months[d.year * 100u + d.month].push_back(stock_fixture::five_minute_bars_of(d, ticks));
    } else {
      years[d.year].push_back(quiet_daily(d, volume));
      months[d.year * 100u + d.month].push_back(quiet_five_minutes(d));
    }
  }
  for (const auto& [year, records] : years) world.files.daily(code, year, records);
  for (const auto& [month, records] : months) world.files.five_minute(code, month / 100, month % 100, records);
  if (float_shares)
    world.files.float_shares(code, {stock_fixture::float_share_record(day_date::make(2009, 3, 3), 60000),
                                    stock_fixture::float_share_record(day_date::make(2008, 1, 1), 50000)});
}

// The whole scenario; the replay moment is 9:30:00 of the replay day.
inline void write(stock_world& world) {
  world.markets.markets = {{1, 1}, {399001, 3}, {600000, 2}, {2, 1}};
  const std::vector<day_date> calendar = stock_fixture::weekdays(first_day, last_day);
  world.set_calendar(calendar);
  std::vector<day_date> tick_days = earlier_days;
  tick_days.push_back(replay_day);
  write_code(world, "000001", calendar, tick_days, true);
  write_code(world, "399001", calendar, {replay_day}, false);
  write_code(world, "600000", calendar, {replay_day}, true);
  world.set_replay(replay_day, 9, 30, 0);
}

}  // namespace stock_scenario
