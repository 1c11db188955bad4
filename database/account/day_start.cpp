#include "database/account/day_start.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_notices.h"
#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/account/ex_rights_day.h"
#include "database/account/forced_sales.h"
#include "database/calendar/calendar_state.h"
#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/market_data_access.h"
#include "database/module_state.h"
#include "database/stocks/replay_moment.h"
#include "platform/debug_trace.h"
#include "platform/message_box.h"
#include "support/code_text.h"

namespace {

// Queued: the day start runs inside a change, holding orders_lock.
void notify(const char* format, const std::string& code) {
  char text[256];
  std::snprintf(text, sizeof text, format, code.c_str());
  account_notices::post("提示", text);
}

}  // namespace

void open_trading_day() {
  platform::debug_trace("[database] open_trading_day");
  // The settings in memory are written here: only an open account's.
  if (!account_is_open()) return;
  database_module_state& m = the_module();
  account_change change;  // joins the day start's change
  m.settings.current_day = the_module().calendar.index.load();
  m.store.write_settings(m.settings);
  fix_t_plus_one_for(m.settings.current_day);  // a changed T+1 switch applies from today
  const date_stamp day = current_day_date();
  const market_data_access access = module_data_access(m.host);
  // Each code is checked once: a sale whose files could not be written
  // would otherwise be found again and again.
  std::set<std::int32_t> checked;
  std::vector<position_record> positions = positions_in_order();
  std::size_t i = 0;
  while (i < positions.size()) {
    const std::int32_t code = positions[i++].code;
    if (!checked.insert(code).second) continue;
    const std::string text = code_text(code);
    if (!read_daily_bar(access, day, text.c_str(), nullptr, nullptr, nullptr, false)) {
      notify("当天 %s 停牌,系统为您自动卖出", text);
      liquidate_position(code);
    } else if (is_ex_rights_day(text.c_str())) {
      notify("%s 当天是除权出息日,系统自动以昨天的收盘价格卖出股票", text);
      sell_at_previous_close(code);
      positions = positions_in_order();  // the walk starts again at the first position
      i = 0;
    }
  }
}
