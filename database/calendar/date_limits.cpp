/*
 * Keeps a module-wide list of first dates per code, filled from a downloaded file, and answers
 * whether a code has data on a day. The question goes through that list first and turns to the
 * daily bars only when no record rules the day out.
 */
#include "database/calendar/date_limits.h"

#include <cstdio>

#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/data_file_path.h"
#include "database/day_date.h"
#include "database/market_data/market_file_readers.h"
#include "database/module_state.h"
#include "platform/message_box.h"

bool load_date_limits(const market_data_access& access) {
  std::string local, relative;
  data_file_path(date_stamp{}, nullptr, data_kind::date_limit, access.market, &local, &relative);
  if (!access.fetch || !access.fetch(local, relative)) {
    char text[1200];
    std::snprintf(text, sizeof text, "下载 %s 失败!", relative.c_str());
    platform::show_message(database_caption, text, platform::MB_OK);
    return false;
  }
  std::vector<date_limit_record> records;
  read_date_limit_file(local, &records);
  database_module_state& m = the_module();
  // Taken after the download and the reading, so users of the list do not wait for either.
  std::lock_guard<std::mutex> guard(m.date_limits_lock);
  m.date_limits.insert(m.date_limits.begin(), records.begin(), records.end());
  return true;
}

bool is_day_unavailable(const market_data_access& access, date_stamp date, const char* code) {
  const std::int32_t number = code_number(code);
  const day_date day = day_date::from_stamp(date);
  {
    database_module_state& m = the_module();
    std::lock_guard<std::mutex> guard(m.date_limits_lock);
    // A first date of 2015-06-03 rules out 2015-06-02 but not 2015-06-03 itself; one later record
    // of the code is enough.
    for (const date_limit_record& r : m.date_limits)
      if (r.code == number && day < r.first_date) return true;
  }
  int index = 0;
  return !read_daily_bar(access, date, code, nullptr, nullptr, &index, false);
}
