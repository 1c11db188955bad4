// A scripted trading period for the crash tests of whole changes: the
// order book's world (three codes swinging between 9.60 and 10.40) over
// three days from 2008-03-03, where 600002 is suspended on the second day
// and 600001 goes ex-rights on the third.
// The writer plays the script; the tests stop it at chosen moments and
// check what a restart finds.
#pragma once

#include <filesystem>
#include <map>

#include "database/tests/account_order_world.h"
#include "database/ex_record.h"
#include "support/code_text.h"

inline constexpr int period_world_days = 3;
inline constexpr day_date period_world_suspension = day_date::make(2008, 3, 4);
inline constexpr std::int32_t period_world_suspended_code = 600002;
inline constexpr day_date period_world_ex_day = day_date::make(2008, 3, 5);
inline constexpr std::int32_t period_world_ex_code = 600001;

// The daily files: every day at 10.00, but the suspended code on its day.
inline bool write_period_world_files(host_interface* host) {
  for (std::int32_t code : order_world_codes) {
    std::map<day_date, price3> closes;
    for (const day_date& d : weekdays(day_date::make(2008, 2, 1), day_date::make(2008, 3, 31)))
      if (code != period_world_suspended_code || !(d == period_world_suspension)) closes[d] = price3{10, 0};
    if (!write_daily_file(host, code, 2008, closes)) return false;
  }
  return true;
}

// The ex-rights code's corporate action, given to its stock in memory as
// the world's ticks are (enter_order_world first).
inline void enter_period_world_actions() {
  database_module_state& m = the_module();
  stock_data* stock = m.stocks.handle_of(code_text(period_world_ex_code).c_str())->data.load();
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  ex_record split{};
  split.date = period_world_ex_day.to_stamp();
  split.operation = EX_DIVIDE;
  split.operand = 2.0;
  stock->actions = {split};
  stock->has_actions = true;
}

// The account before the script: default settings on a period of three
// days from the world's day, no other file. The module must be in the
// world (enter_order_world).
inline account_settings period_world_start_settings() {
  const int start = index_of_date(order_world_day.to_stamp());
  account_settings s = default_account_settings(start);
  s.period_start_day = start;
  s.current_day = start;
  s.last_closed_day = start - 1;
  s.period_days = period_world_days;
  return s;
}

inline void prepare_period_account(const std::filesystem::path& data_dir, account_store& store) {
  for (const auto& entry : std::filesystem::directory_iterator(data_dir))
    if (entry.path().filename().string().find("_crash.db") != std::string::npos) std::filesystem::remove(entry.path());
  store.write_settings(period_world_start_settings());
}
