// Trades on the account of user "crash" in the program directory
// TARSEL_PROGRAM_DIR until killed: enters trading mode on the files as they
// are (the daily files must be there), then keeps placing buys and sells,
// cancelling, and running matching passes while the replay clock moves
// through the day. After entering trading mode it creates "<dir>ready".
// Its message boxes are answered silently.
#include <cstdio>
#include <random>
#include <string>

#include "database/account/account_operations.h"
#include "database/calendar/calendar_state.h"
#include "database/account/matching_pass.h"
#include "database/account/order_book.h"
#include "database/calendar/run_mode.h"
#include "database/calendar/run_state.h"
#include "database/tests/order_world_writer.h"
#include "platform/program_path.h"

int main() {
  order_world_writer world;
  settable_schedule& schedule = world.schedule;
  schedule.set(order_world_moment(1800));
  date_stamp day = order_world_moment(0);
  set_run_mode(RUN_MODE_TRADING, &day);
  if (std::FILE* ready = std::fopen((platform::program_dir() + "ready").c_str(), "w")) std::fclose(ready);

  std::mt19937 random(std::random_device{}());
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int t = 1800;; t = t >= 14400 ? 1800 : t + 3) {
    schedule.set(order_world_moment(t));
    const std::int32_t code = order_world_codes[std::size_t(pick(0, 2))];
    int count = 0;
    order_record* pending = account_ops::get_pending_orders(&count);
    if (count < order_world_max_pending) {
      order_record buy = make_order(code, ORDER_SIDE_BUY, price3::from_cents(pick(960, 1040)), pick(1, 5) * 100);
      submit_order(&buy, ORDER_ACTION_PLACE);
      int held = 0;
      position_record* positions = account_ops::get_positions(&held);
      for (int i = 0; i < held; ++i)
        if (positions[i].available_volume >= 100) {
          order_record sell = make_order(positions[i].code, ORDER_SIDE_SELL, price3::from_cents(pick(960, 1040)),
                                         pick(1, positions[i].available_volume / 100) * 100);
          submit_order(&sell, ORDER_ACTION_PLACE);
          break;
        }
      std::free(positions);
    }
    if (count > 0 && pick(0, 2) == 0) submit_order(&pending[pick(0, count - 1)], ORDER_ACTION_CANCEL);
    std::free(pending);
    run_matching_pass();
  }
}
