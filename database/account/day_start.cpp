#include "database/account/day_start.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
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

// The daily files of the held stocks that the last prepare_trading_day
// could not have, for the calendar index it ran for.
struct prepared_day {
  std::mutex lock;  // a leaf lock
  int index = -1;
  std::set<std::int32_t> missing;
};

prepared_day& prepared() {
  static prepared_day p;
  return p;
}

// How long the day start waits quietly for its files before it says that
// the replay waits for them.
constexpr auto quiet_wait = std::chrono::seconds(1);

}  // namespace

void prepare_trading_day() {
  database_module_state& m = the_module();
  const int index = m.calendar.index.load();
  std::vector<position_record> positions;
  {
    platform::recursive_guard orders(m.orders_lock);  // the copy only
    if (!account_is_open()) return;
    positions = positions_in_order();
  }
  const date_stamp day = current_day_date();
  const market_data_access access = module_data_access(m.host);
  auto fetch_all = [&]() {
    std::set<std::int32_t> missing, seen;
    for (const position_record& p : positions) {
      const std::int32_t code = p.code;  // a packed field: copied
      if (!seen.insert(code).second) continue;
      const std::string text = code_text(code);
      std::string local, relative;
      // A local copy the update could not check is still read, as every
      // reader of the daily file does.
      if (!data_file_path(day, text.c_str(), data_kind::day, access.market, &local, &relative)) {
        missing.insert(code);
        continue;
      }
      if (access.fetch) access.fetch(local, relative);
      if (!platform::file_exists(local)) {
        missing.insert(code);
        continue;
      }
      if (data_file_path(day, text.c_str(), data_kind::ex, access.market, &local, &relative))
        if (access.fetch) access.fetch(local, relative);
      // The sales the day start may make read the stock's quote and chart.
      if (stock_handle* handle = m.stocks.handle_of(text.c_str()))
        if (!handle->data.load()) ensure_stock_loaded(handle);
    }
    return missing;
  };
  std::future<std::set<std::int32_t>> done = std::async(std::launch::async, fetch_all);
  if (done.wait_for(quiet_wait) != std::future_status::ready) {
    platform::show_message("提示", "正在下载持仓股票的数据文件,回放等待下载结束后继续", platform::MB_OK);
    done.wait();
  }
  std::set<std::int32_t> missing = done.get();
  prepared_day& p = prepared();
  std::lock_guard<std::mutex> guard(p.lock);
  p.index = index;
  p.missing.swap(missing);
}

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
  // The day start reads what prepare_trading_day brought: under orders_lock
  // nothing is downloaded, only the local copies are read.
  const market_data_access access = local_only_data_access(m.host);
  std::set<std::int32_t> missing;
  {
    prepared_day& p = prepared();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.index == m.calendar.index.load()) missing = p.missing;
  }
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
    std::string local, relative;
    if (missing.count(code) != 0 || !data_file_path(day, text.c_str(), data_kind::day, access.market, &local, &relative) ||
        !platform::file_exists(local)) {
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
