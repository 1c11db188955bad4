#include "database/account/day_handlers.h"

#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/calendar/calendar_state.h"
#include "database/account/day_end.h"
#include "database/account/forced_sales.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "platform/debug_trace.h"
#include "platform/message_box.h"

void advance_free_replay_day() {
  platform::debug_trace("[database] free replay day advance");
  calendar_state& c = the_module().calendar;
  const int index = c.index.load();
  if (index < c.count() - 1) {
    c.index = index + 1;
    return;
  }
  platform::show_message("提示", "交易日结束,请重新选择复盘时间", platform::MB_OK);
}

void end_trading_on_session_end() {
  platform::debug_trace("[database] session end");
  end_account_session();
}

void end_account_on_session_taken_over() {
  platform::debug_trace("[database] session taken over");
  end_account_session();
}
