// The market of the crash test of the order book: three codes trading one
// day, prices swinging between 9.60 and 10.40 every three seconds, so that
// orders at limits in that range keep filling. Shared by the writer that is
// killed and the test that checks what it leaves.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "database/calendar/calendar_state.h"
#include "database/module_state.h"
#include "database/tests/account_world.h"

inline constexpr std::array<std::int32_t, 3> order_world_codes = {600000, 600001, 600002};
inline constexpr int order_world_max_pending = 10;
// The largest order the writer places: 5 lots at 10.40.
inline constexpr std::int64_t order_world_max_order_value = 500 * 1040;
inline constexpr day_date order_world_day = day_date::make(2008, 3, 3);

// The replay day at trading seconds `t`.
inline date_stamp order_world_moment(int t) { return with_trading_time(order_world_day.to_stamp(), t); }

// Binds the module to user "crash" of the program directory, with the
// calendar at the world's day and its stocks loaded.
inline void enter_order_world(host_interface* host) {
  database_module_state& m = the_module();
  m.host = host;
  m.store.set_user("crash");
  calendar_state& c = the_module().calendar;
  c.host = host;
  c.days = weekdays(day_date::make(2008, 2, 1), day_date::make(2008, 3, 31));
  c.index = index_of_date(order_world_day.to_stamp());
  for (std::size_t k = 0; k < order_world_codes.size(); ++k) {
    std::vector<tick_record> ticks;
    for (int t = 0; t <= 14400; t += 3) {
      const double swing = 40 * std::sin((t + 997.0 * double(k)) / 90.0);
      const price3 price = price3::from_cents(1000 + std::int64_t(std::lround(swing)));
      ticks.push_back(tick_at(t, price, price3::from_cents(price.in_cents() + 1), price3::from_cents(price.in_cents() - 1)));
    }
    load_test_stock(order_world_codes[k], std::move(ticks));
  }
}

// The daily files of the world's codes (every day trades at 10.00).
inline bool write_order_world_files(host_interface* host) {
  std::map<day_date, price3> closes;
  for (const day_date& d : weekdays(day_date::make(2008, 2, 1), day_date::make(2008, 3, 31))) closes[d] = price3{10, 0};
  for (std::int32_t code : order_world_codes)
    if (!write_daily_file(host, code, 2008, closes)) return false;
  return true;
}
