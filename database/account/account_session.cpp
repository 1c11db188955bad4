#include "database/account/account_session.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_check.h"
#include "database/account/account_notices.h"
#include "database/account/account_resume.h"
#include "database/account/leftover_files.h"
#include "database/calendar/calendar_state.h"
#include "database/market_data/market_of_code.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_mode.h"
#include "database/calendar/run_state.h"
#include "database/calendar/trading_calendar_object.h"
#include "platform/debug_trace.h"
#include "database/account/file_error_text.h"
#include "platform/message_box.h"
#include "support/user_name.h"

namespace {

account_check_result check_files(const std::string& user) {
  database_module_state& m = the_module();
  return check_account_files(m.store, user, the_module().calendar.days, signin_market_lookup(m.host), true);
}

void refuse(account_session_state& s, int code, const std::string& reason) {
  s.refusal = code;
  s.reason = reason;
  s.open = false;
  the_module().store.set_user(std::string());
  platform::debug_trace("[database] account refused: %s", reason.c_str());
}

void report_index_codes(const account_check_result& r) {
  for (std::int32_t code : r.index_codes) {
    char text[160];
    std::snprintf(text, sizeof text, "持仓中的 %06d 是指数代码 (早期版本接受过这样的委托), 予以保留", code);
    platform::show_message("提示", text, platform::MB_OK);
  }
}

// Redoes or drops the change a crash interrupted, before any file of the
// account is read; the person is told which. The store is bound to the
// user and its lock held. False (the account refused, the journal kept for
// the next try) when a complete change cannot be written.
bool finish_interrupted_change(account_session_state& s) {
  int error = 0;
  std::string file;
  switch (the_module().store.recover_journal(&error, &file)) {
    case account_store::recovery::none:
      return true;
    case account_store::recovery::completed:
      account_notices::post("提示", "上次中断的操作已完成");
      return true;
    case account_store::recovery::dropped:
      account_notices::post("提示", "上次中断的操作已撤销");
      return true;
    case account_store::recovery::failed:
      break;
  }
  const std::string reason = "上次中断的操作不能完成: 账户文件 " + file + " 写入失败: " + file_error_text(error);
  refuse(s, ACCOUNT_DAMAGED, reason);
  account_notices::post("提示", reason);
  return false;
}

// Forgets the account in memory; keeps the lock when `keep_lock`.
void close_locked(account_session_state& s, bool keep_lock) {
  database_module_state& m = the_module();
  m.pending_orders.clear();
  m.settings = default_account_settings(0);
  m.costs = no_broker_costs;
  m.day_start_index = no_day_start_index;  // the next account's record comes from its own files
  m.t_plus_one_fixed_for = no_day_start_index;
  m.store.set_user(std::string());
  s.open = false;
  s.user.clear();
  s.refusal = ACCOUNT_NO_USER;
  s.reason.clear();
  s.damaged.clear();
  if (!keep_lock) s.lock.release();
}

// Ends trading mode and writes what an open account holds in memory. Holds
// no lock while the worker is joined.
void end_trading() {
  database_module_state& m = the_module();
  const bool trading = matching_worker_running();
  if (trading) save_account_moment();  // while the account and the replay moment are still there
  if (trading) stop_matching_worker();
  platform::recursive_guard guard(m.orders_lock);
  if (the_module().session.open.load()) {
    account_change change;
    m.store.write_orders(m.pending_orders);
    m.store.write_settings(m.settings);
  }
  if (trading) the_module().run.run_mode = RUN_MODE_NONE;
}

}  // namespace

void begin_account_session(const std::string& user) {
  database_module_state& m = the_module();
  account_session_state& s = the_module().session;
  end_trading();
  platform::recursive_guard guard(m.orders_lock);
  const bool same_user = s.lock.held() && s.user == user;
  close_locked(s, same_user);
  s.user = user;
  if (!is_valid_user_name(user)) {
    s.lock.release();
    refuse(s, ACCOUNT_NAME_INVALID, "用户名不合法");
    return;
  }
  switch (s.lock.acquire(m.store.file_path_of(user, "lock"))) {
    case account_lock::result::held:
      break;
    case account_lock::result::busy:
      refuse(s, ACCOUNT_LOCKED_ELSEWHERE, "该账户已在另一个程序中打开");
      return;
    case account_lock::result::failed:
      refuse(s, ACCOUNT_LOCK_FAILED, "不能打开账户锁文件 lock_" + user + ".db");
      return;
  }
  m.store.set_user(user);
  // With the lock held no program of this user is replacing a file: a new
  // file left beside one is a kill's, and goes before anything is read.
  clear_leftover_files(m.store.data_directory(), user);
  if (!finish_interrupted_change(s)) return;
  const account_check_result checked = check_files(user);
  if (!checked.damaged.empty()) {
    refuse(s, ACCOUNT_DAMAGED, damage_message(checked));
    s.damaged = checked.damaged;
    return;
  }
  report_index_codes(checked);
}

void end_account_session() {
  database_module_state& m = the_module();
  end_trading();
  platform::recursive_guard guard(m.orders_lock);
  close_locked(the_module().session, false);
}

int account_state(std::string* reason) {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  const account_session_state& s = the_module().session;
  if (reason) reason->clear();
  if (s.refusal != ACCOUNT_NO_USER) {
    if (reason) *reason = s.reason;
    return s.refusal;
  }
  if (m.store.user().empty()) return ACCOUNT_NO_USER;
  return s.open.load() ? ACCOUNT_OPEN : ACCOUNT_CLOSED;
}

std::string account_session_user() {
  platform::recursive_guard guard(the_module().orders_lock);
  return the_module().session.user;
}

bool account_is_open() { return the_module().session.open.load(); }

void set_account_open(bool open) { the_module().session.open = open; }

bool open_account(bool restore_day) {
  database_module_state& m = the_module();
  account_session_state& s = the_module().session;
  const std::string user = m.store.user();
  if (user.empty()) return false;
  if (!s.open.load()) {
    if (!finish_interrupted_change(s)) return false;
    const account_check_result checked = check_files(user);
    if (!checked.damaged.empty()) {
      const std::string message = damage_message(checked);
      platform::debug_trace("[database] account refused: %s", message.c_str());
      if (!s.user.empty()) {  // a session of the sign-in: the refusal is kept for reset
        refuse(s, ACCOUNT_DAMAGED, message);
        s.damaged = checked.damaged;
      }
      platform::show_message("提示", message.c_str(), platform::MB_OK);
      return false;
    }
    if (!checked.exists) {
      if (restore_day) reset_account_settings();  // a new account: defaults, a random start day
      s.open = true;
      return true;
    }
  }
  // A failed read (an open account whose settings file went missing) keeps
  // the settings in memory, which are the account's.
  m.store.read_settings(&m.settings);
  m.store.read_costs(&m.costs);  // every cost off without the file
  if (restore_day) {
    the_module().calendar.index = m.settings.current_day;
    // Day 0 stands for "no day chosen yet" only in an account that never
    // started a period or reached a moment: a period may start on the
    // calendar's first day, and moving that account elsewhere would leave
    // its day's trades and orders on another day.
    account_moment moment{};
    period_mark mark{};
    if (m.settings.current_day == 0 && !m.store.read_moment(&moment) && !m.store.read_period_mark(&mark))
      pick_random_start_day();
  }
  s.open = true;
  return true;
}

bool prepare_account_reset() {
  database_module_state& m = the_module();
  account_session_state& s = the_module().session;
  if (s.refusal == ACCOUNT_DAMAGED) {
    if (!move_damaged_aside(s.damaged)) {
      platform::show_message("提示", "不能把损坏的账户文件移到一旁, 账户未重置", platform::MB_OK);
      return false;
    }
    s.refusal = ACCOUNT_NO_USER;
    s.reason.clear();
    s.damaged.clear();
    m.store.set_user(s.user);
  }
  return !m.store.user().empty();
}
