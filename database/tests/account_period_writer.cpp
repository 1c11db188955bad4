// Plays the scripted trading period of account_period_world.h on the
// account of user "crash" in TARSEL_PROGRAM_DIR: enters trading, places,
// fills and cancels orders, closes three days (the 15:00 cancellation, the
// suspension sale at the second's start, the ex-rights sale at the
// third's, the period's forced sale at its end), leaves trading mode and
// resets the account; then creates
// "<dir>done". The tests stop it at any durable step (TARSEL_TEST_CRASH_AT)
// or kill it at random.
#include <cstdio>
#include <cstdlib>

#include "database/account/account_operations.h"
#include "database/account/account_resume.h"
#include "database/account/day_end.h"
#include "database/account/matching_pass.h"
#include "database/account/order_book.h"
#include "database/calendar/calendar_state.h"
#include "database/calendar/run_mode.h"
#include "database/calendar/run_state.h"
#include "database/tests/account_period_world.h"
#include "database/tests/order_world_writer.h"
#include "platform/program_path.h"

namespace {

settable_schedule* g_schedule = nullptr;

void at(int day_offset, int t) {
  const int index = index_of_date(order_world_day.to_stamp()) + day_offset;
  the_module().calendar.index = index;
  g_schedule->set(with_trading_time(date_of_index(index), t));
}

void place(std::int32_t code, std::int32_t side, int cents, int volume) {
  order_record o = make_order(code, side, price3::from_cents(cents), volume);
  submit_order(&o, ORDER_ACTION_PLACE);
}

// Matching passes every three seconds from `from` to `to`.
void play(int from, int to) {
  for (int t = from; t <= to; t += 3) {
    g_schedule->set(with_trading_time(g_schedule->moment().date_only(), t));
    run_matching_pass();
  }
}

}  // namespace

int main() {
  order_world_writer world;
  g_schedule = &world.schedule;
  enter_period_world_actions();

  // Day one: buys that fill, one cancelled, one left for 15:00.
  at(0, 0);
  date_stamp day = date_of_index(the_module().calendar.index.load());
  if (set_run_mode(RUN_MODE_TRADING, &day) != 0) return 2;
  run_day_start_once();
  // A cancellation takes every order of its second: this one has its own.
  at(0, 1790);
  place(600001, ORDER_SIDE_BUY, 900, 100);
  int count = 0;
  order_record* pending = account_ops::get_pending_orders(&count);
  if (count > 0) submit_order(&pending[count - 1], ORDER_ACTION_CANCEL);
  std::free(pending);
  at(0, 1800);
  place(600000, ORDER_SIDE_BUY, 1040, 500);
  place(600001, ORDER_SIDE_BUY, 1040, 300);
  place(600002, ORDER_SIDE_BUY, 1040, 200);
  place(600000, ORDER_SIDE_BUY, 901, 100);  // never fills: the 15:00 cancellation takes it
  play(1803, 1830);
  play(14400, 14400);
  close_trading_day();

  // Day two: 600002 is suspended and sold at the day start; a sale fills.
  at(1, 0);
  run_day_start_once();
  at(1, 1800);
  place(600000, ORDER_SIDE_SELL, 961, 200);
  place(600001, ORDER_SIDE_BUY, 902, 100);
  play(1803, 1830);
  play(14400, 14400);
  close_trading_day();

  // Day three, the period's last: 600001 goes ex-rights and is sold at the
  // day start, everything left at the period's end.
  at(2, 0);
  run_day_start_once();
  play(14400, 14400);
  close_trading_day();

  // The period's end started a new one on a random day, and the clock
  // follows the calendar there.
  g_schedule->set(with_trading_time(date_of_index(the_module().calendar.index.load()), 0));
  date_stamp free_day = date_of_index(the_module().calendar.index.load());
  set_run_mode(RUN_MODE_FREE_REPLAY, &free_day);
  account_ops::reset_account();
  if (std::FILE* done = std::fopen((platform::program_dir() + "done").c_str(), "w")) std::fclose(done);
  return 0;
}
