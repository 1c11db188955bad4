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
#include "database/market_data/data_file_path.h"
#include "database/market_data/market_data_access.h"
#include "database/module_state.h"
#include "database/stocks/replay_moment.h"
#include "platform/debug_trace.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "support/code_text.h"

namespace {

// Queued: the day start runs inside a change, holding orders_lock.
void notify(const char* format, const std::string& code) {
  char text[256];
  std::snprintf(text, sizeof text, format, code.c_str());
  account_notices::post("提示", text);
}

// Whether the daily file of `code` for the year of `day` is at hand after
// it was brought up to date (the read that follows reads the local copy,
// as read_daily_bar does; the fetch's check memory spares it a second
// request). The download runs under the day start's orders_lock.
bool daily_file_at_hand(const market_data_access& access, date_stamp day, const std::string& code) {
  std::string local, relative;
  if (!data_file_path(day, code.c_str(), data_kind::day, access.market, &local, &relative)) return false;
  if (access.fetch) access.fetch(local, relative);
  return platform::file_exists(local);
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
    // A daily file that cannot be had says nothing about the day: the
    // position is kept (selling it as suspended would lose a healthy one).
    if (!daily_file_at_hand(access, day, text)) {
      notify("%s 的数据文件取不到,当天未自动卖出", text);
      continue;
    }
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
