#include "database/account/account_resume.h"

#include <algorithm>
#include <vector>

#include "database/account/account_change.h"
#include "database/calendar/calendar_state.h"
#include "database/account/day_handlers.h"
#include "database/account/day_start.h"
#include "database/module_state.h"
#include "database/stocks/replay_moment.h"
#include "database/calendar/run_state.h"
#include "database/trading_seconds.h"
#include "platform/clock.h"

namespace {

constexpr std::uint64_t play_save_interval_ms = 1000;

void write_moment_locked(const date_stamp* moment) {
  database_module_state& m = the_module();
  account_moment record{};
  if (moment)
    record.moment = *moment;
  else if (!replay_moment(&record.moment))
    return;
  record.day_start_index = m.day_start_index.load();
  // The switch fixed for the day whose start ran: a restart on that day
  // keeps it (a change of the setting made that day waits for the next).
  if (record.day_start_index != no_day_start_index && m.t_plus_one_fixed_for == record.day_start_index)
    record.t_plus_one = m.t_plus_one_in_force ? 1 : 0;
  account_change change;  // joins the change being made, if any
  m.store.write_moment(record);
  if (change.commit()) m.moment_saved_ms = platform::tick_count_ms();
}

void keep_later(date_stamp* latest, const date_stamp& candidate, const date_stamp& day) {
  if (same_date(candidate, day) && *latest < candidate) *latest = candidate;
}

}  // namespace

void save_account_moment() {
  if (the_module().run.run_mode.load() != RUN_MODE_TRADING) return;
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  write_moment_locked(nullptr);
}

void save_next_day_moment() {
  if (the_module().run.run_mode.load() != RUN_MODE_TRADING) return;
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  const date_stamp start = with_trading_time(current_day_date(), trading_open_seconds);
  write_moment_locked(&start);
}

void note_replay_progress() {
  if (the_module().run.run_mode.load() != RUN_MODE_TRADING) return;
  database_module_state& m = the_module();
  if (platform::tick_count_ms() - m.moment_saved_ms.load() < play_save_interval_ms) return;
  save_account_moment();
}

void load_account_moment() {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  account_moment record{};
  const bool found = m.store.read_moment(&record);
  const std::int32_t index = record.day_start_index;  // a packed field: copied, never bound to a reference
  m.day_start_index = found ? index : no_day_start_index;
  const std::uint8_t t_plus_one = record.t_plus_one;
  if (found && index != no_day_start_index && t_plus_one != moment_t_plus_one_unknown) {
    // The day whose start ran keeps the switch it was fixed with.
    m.t_plus_one_fixed_for = index;
    m.t_plus_one_in_force = t_plus_one == 1;
    return;
  }
  m.t_plus_one_fixed_for = no_day_start_index;
  m.t_plus_one_in_force = m.settings.t_plus_one == 1;
}

void fix_t_plus_one_for(int index) {
  database_module_state& m = the_module();
  if (m.t_plus_one_fixed_for == index) return;
  m.t_plus_one_fixed_for = index;
  m.t_plus_one_in_force = m.settings.t_plus_one == 1;
}

void run_day_start_once() {
  database_module_state& m = the_module();
  const int index = the_module().calendar.index.load();
  if (m.day_start_index.load() == index) return;
  if (retry_account_write(false)) return;  // runs once the waiting change is written
  prepare_trading_day();  // no download under the change's orders_lock
  // The processing, its record and the moment are one change: whole, or
  // run again after a restart.
  account_change change;
  open_trading_day();
  m.day_start_index = index;
  fix_t_plus_one_for(index);
  save_account_moment();
  change.commit();
}

date_stamp account_resume_moment(date_stamp day) {
  database_module_state& m = the_module();
  const date_stamp date = day.date_only();
  date_stamp latest = with_trading_time(date, trading_open_seconds);
  platform::recursive_guard guard(m.orders_lock);
  account_moment record{};
  if (m.store.read_moment(&record)) keep_later(&latest, record.moment, date);
  std::vector<order_record> orders;
  m.store.read_orders(&orders);
  for (const order_record& o : orders) keep_later(&latest, o.placed_at, date);
  // Only the files of the day itself: the history may hold fills of an
  // earlier visit of the same calendar day in another period.
  std::vector<trade_record> trades;
  m.store.read_today_trades(&trades);
  for (const trade_record& t : trades) keep_later(&latest, t.filled_at, date);
  const int t = std::clamp(trading_seconds_of(latest), trading_open_seconds, trading_close_seconds - 1);
  return t == trading_open_seconds ? date : with_trading_time(date, t);  // a plain date: the day's start
}
