/*
 * Puts an object with virtual methods in front of the one module-wide calendar. The objects hold
 * no data of their own, so they share the current day and the price adjustment. The first creation
 * loads the calendar; afterwards a random pick or a wanted date moves the current day by storing
 * an index into the list of days.
 */
#include "database/calendar/trading_calendar_object.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "database/calendar/calendar_state.h"
#include "database/module_state.h"
#include "database/neutral_on_failure.h"
#include "database/calendar/run_state.h"
#include "database/calendar/server_list.h"
#include "database/calendar/usage_report.h"
#include "platform/crt_rand.h"

namespace {

// Every slot answers its neutral failure when its body throws
// (neutral_on_failure.h).
class trading_calendar_object final : public trading_calendar {
 public:
  int get_price_adjustment() override { return the_module().calendar.price_adjustment.load(); }
  void set_price_adjustment(int value) override { the_module().calendar.price_adjustment.store(value); }
  date_stamp* pick_random_start_day(date_stamp* out, int) override {
    return database_edge::answer_or("pick_random_start_day", out, [&] {
      date_stamp day = ::pick_random_start_day();
      if (out) *out = day;
      return out;
    });
  }
  date_stamp* current_day_date(date_stamp* out) override {
    if (out) *out = date_of_index(the_module().calendar.index.load());
    return out;
  }
  // The :: is needed: without it the name would find this member, which would call itself without
  // end.
  int index_of_date(date_stamp date) override { return ::index_of_date(date); }
  bool set_current_day(date_stamp date) override {
    return database_edge::answer_or("set_current_day", false, [&] { return ::set_current_day(date); });
  }
  bool next_trading_day(date_stamp date, date_stamp* out) override { return ::next_trading_day(date, out); }
  const char* current_data_host() override {
    return database_edge::answer_or("current_data_host", static_cast<const char*>(nullptr),
                                    [] { return ::current_data_host(); });
  }
};

}  // namespace

trading_calendar* create_trading_calendar(host_interface* host, database_interface* database) {
  calendar_state& c = the_module().calendar;
  // exchange hands back the old value, so only the first call gets in. The host is stored before
  // load_server_list, which looks there for the herald.
  if (!c.loaded.exchange(true)) {
    c.host = host;
    c.database = database;
    platform::crt_srand(static_cast<unsigned>(std::time(nullptr)));
    load_server_list();
    c.price_adjustment.store(1);
  }
  return new trading_calendar_object;
}

date_stamp pick_random_start_day() {
  calendar_state& c = the_module().calendar;
  const int n = c.count();
  if (n <= 0) return date_stamp{};  // nothing to choose from: the index stays where it is
  // Leaves out the first 100 days when there are more. With 250 days, range is 150 and offset 100,
  // so a product of 1000 gives 1000 % 150 + 100 = 200.
  const int range = n > 100 ? n - 100 : n;
  const int offset = n > 100 ? 100 : 0;
  // Seeded at every call, so two calls within one second choose the same day.
  platform::crt_srand(static_cast<unsigned>(std::time(nullptr)));
  const std::uint32_t r1 = static_cast<std::uint32_t>(platform::crt_rand());
  const std::uint32_t r2 = static_cast<std::uint32_t>(platform::crt_rand());
  const int index = static_cast<int>((r1 * r2) % static_cast<std::uint32_t>(range)) + offset;
  c.index.store(index);
  return date_of_index(index);
}

bool set_current_day(date_stamp date) {
  calendar_state& c = the_module().calendar;
  day_date wanted = day_date::from_stamp(date);
  const run_state& run = the_module().run;
  // The limit applies only once the mode is free replay, so enter_free_replay stores the mode
  // before it calls this. The limit day must itself be in the calendar, or the answer is false and
  // the index stays.
  if (run.run_mode.load() == RUN_MODE_FREE_REPLAY && wanted.key() > run.max_day.load())
    wanted = day_date::from_key(run.max_day.load());
  for (int i = 0; i < c.count(); ++i) {
    if (c.days[static_cast<std::size_t>(i)] != wanted) continue;
    c.index.store(i);
    report_user_action(wanted);
    return true;
  }
  return false;
}

bool next_trading_day(date_stamp date, date_stamp* out) {
  const int count = the_module().calendar.count();
  const int i = index_of_date(date);
  // With 250 days, index 248 leads to 249, while 249 has no successor.
  if (i == count - 1 || !out) return false;
  *out = date_of_index(i + 1);
  return true;
}
