#include "database/database_instance.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_history_settings.h"
#include "database/calendar/date_limits.h"
#include "database/account/account_change.h"
#include "database/account/account_operations.h"
#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/account/day_handlers.h"
#include "database/account/matching_worker.h"
#include "database/account/period_marks.h"
#include "database/module_state.h"
#include "database/neutral_on_failure.h"
#include "database/calendar/run_mode.h"
#include "database/calendar/run_state.h"
#include "database/stocks/stock_operations.h"
#include "database/calendar/trading_calendar_object.h"
#include "database/calendar/usage_report.h"
#include "herald/herald_interface.h"
#include "platform/program_path.h"
#include "support/download_workers.h"
#include "platform/debug_trace.h"

database_instance::database_instance(host_interface* host) {
  database_module_state& m = the_module();
  m.host = host;
  if (auto* herald = static_cast<herald_interface*>(host ? host->get_module(MODULE_HERALD) : nullptr))
    herald->start_aux_thread();
  if (!m.calendar_object) m.calendar_object.reset(create_trading_calendar(host, this));
  m.instance = this;
  read_chart_history_settings();  // the stock loader reads them from there too
  for (int i = 0; i < 7; ++i) chart_settings_[i] = the_module().chart_history.ktype[std::size_t(i)].load();
}

database_instance::~database_instance() {
  database_module_state& m = the_module();
  if (m.instance != this) return;
  database_edge::run("close_instance", [] { stop_matching_worker(); });  // no module thread may outlive close_instance
  m.instance = nullptr;
}

// Always 0; whatever the handling throws ends here.
int database_instance::on_message(int code, int) {
  // Asked directly by a caller that wants to know which slots exist; a
  // broadcast of it answers module 6's result to the broadcaster anyway.
  if (code == MSG_DATABASE_SLOT_COUNT) return database_slot_count;
  database_edge::run("on_message", [&] { handle_message(code); });
  return 0;
}

void database_instance::handle_message(int code) {
  database_module_state& m = the_module();
  run_state& run = the_module().run;
  switch (code) {
    case MSG_START:
      m.started = true;  // the locks are ready from construction; from now on they are used
      resume_download_workers();  // after a stop of an earlier instance
      break;
    case MSG_STOP:
      save_account_moment();   // trading is left where it stands
      stop_matching_worker();  // before the replay clock it calls is closed
      stop_download_workers();  // a download in flight ends now, not at its deadline
      break;
    case MSG_LOGIN:
      handle_login();
      break;
    case MSG_SESSION_END:
      end_trading_on_session_end();
      break;
    case MSG_SESSION_INVALID:
      // The server gave the session to another sign-in: this program lets
      // the account go as at a session end, so that the other one may open it.
      end_account_on_session_taken_over();
      break;
    case MSG_DAY_START:
      if (run.run_mode.load() != RUN_MODE_FREE_REPLAY) run_day_start_once();
      break;
    case MSG_DAY_CHECK:
      if (run.run_mode.load() != RUN_MODE_FREE_REPLAY && m.day_check_armed.load()) run_day_start_once();
      break;
    case MSG_DAY_CHECK_ON:
      m.day_check_armed = true;
      break;
    case MSG_DAY_END:
      if (run.run_mode.load() == RUN_MODE_FREE_REPLAY)
        advance_free_replay_day();
      else if (run.run_mode.load() != RUN_MODE_NONE)
        close_trading_day();
      break;
    default:
      break;
  }
}

void database_instance::handle_login() {
  platform::debug_trace("login =====");
  note_sign_in();
  database_module_state& m = the_module();
  const std::string user = signed_in_user_name();
  begin_account_session(user);  // the account lock before any account file

  const calendar_state& c = the_module().calendar;
  if (!c.days.empty()) the_module().run.max_day = c.days.back().key();

  load_date_limits(module_data_access(m.host));

  if (auto* herald = static_cast<herald_interface*>(m.host ? m.host->get_module(MODULE_HERALD) : nullptr))
    herald->report_login(user.c_str());
}

// The slots: each answers its neutral failure when its body throws
// (neutral_on_failure.h).
using database_edge::answer_or;
using database_edge::buffer_or_none;

void database_instance::release_buffer(void* buffer) { std::free(buffer); }
void database_instance::release_account_buffer(void* buffer) { std::free(buffer); }
void database_instance::release_calendar_buffer(void* buffer) { std::free(buffer); }

void database_instance::release_buffer_logged(void* buffer) {
  platform::debug_trace("Free %08" PRIxPTR, reinterpret_cast<std::uintptr_t>(buffer));
  std::free(buffer);
}

trading_calendar* database_instance::get_calendar() { return the_module().calendar_object.get(); }

bool database_instance::is_day_unavailable(date_stamp date, const char* code) {
  return answer_or("is_day_unavailable", true,
                   [&] { return ::is_day_unavailable(module_data_access(the_module().host), date, code); });
}

int database_instance::get_run_mode() { return the_module().run.run_mode.load(); }

// Stock operations.
chart_bar* database_instance::get_chart_bars(stock_handle* stock, int period, date_stamp moment, int days,
                                             chart_info* info) {
  return answer_or("get_chart_bars", static_cast<chart_bar*>(nullptr),
                   [&] { return stock_ops::get_chart_bars(stock, period, moment, days, info); });
}
tick_record* database_instance::get_ticks_until(stock_handle* stock, date_stamp moment, int* count) {
  return buffer_or_none<tick_record>("get_ticks_until", count,
                                     [&] { return stock_ops::get_ticks_until(stock, moment, count); });
}
bool database_instance::get_quote(stock_handle* stock, book_block* book, quote_header* header) {
  return answer_or("get_quote", false, [&] { return stock_ops::get_quote(stock, book, header); });
}
void database_instance::refresh_all_stock() {
  database_edge::run("refresh_all_stock", [] {
    stock_ops::refresh_all_stock();
    note_replay_progress();  // the replay clock refreshes after every step it takes
  });
}
stock_handle* database_instance::get_stock_handle(const char* code) {
  return answer_or("get_stock_handle", static_cast<stock_handle*>(nullptr),
                   [&] { return stock_ops::get_stock_handle(code); });
}
void database_instance::load_stock(stock_handle* stock) {
  database_edge::run("load_stock", [&] { stock_ops::load_stock(stock); });
}
void database_instance::free_all_fenshi_stock() {
  database_edge::run("free_all_fenshi_stock", [] { stock_ops::free_all_fenshi_stock(); });
}
int database_instance::get_float_shares(const char* code, date_stamp date) {
  return answer_or("get_float_shares", 0, [&] { return stock_ops::get_float_shares(code, date); });
}
price3 database_instance::get_price_now(int code) {
  return answer_or("get_price_now", price3{}, [&] { return stock_ops::get_price_now(code); });
}
int database_instance::get_handle_state(stock_handle* stock) {
  return answer_or("get_handle_state", HANDLE_NO_STOCK_DATA, [&] { return stock_ops::get_handle_state(stock); });
}
int database_instance::get_adjacent_tick_time(stock_handle* stock, int which) {
  return answer_or("get_adjacent_tick_time", 0, [&] { return stock_ops::get_adjacent_tick_time(stock, which); });
}

// Account and order operations.
void database_instance::run_matching_now() {
  database_edge::run("run_matching_now", [] { account_ops::run_matching_now(); });
}
bool database_instance::submit_order(order_record* order, int action) {
  return answer_or("submit_order", false, [&] { return account_ops::submit_order(order, action); });
}
bool database_instance::cancel_pending_order(int position, const order_record* order) {
  return answer_or("cancel_pending_order", false, [&] { return account_ops::cancel_pending_order(position, order); });
}
int database_instance::get_settings(account_settings* out) {
  return answer_or("get_settings", 0, [&] { return account_ops::get_settings(out); });
}
void database_instance::set_settings(const account_settings* in) {
  database_edge::run("set_settings", [&] { account_ops::set_settings(in); });
}
trade_record* database_instance::get_trade_history(std::uint32_t from, std::uint32_t to, int* count) {
  return buffer_or_none<trade_record>("get_trade_history", count,
                                      [&] { return account_ops::get_trade_history(from, to, count); });
}
bool database_instance::delete_trade_history(std::uint32_t from, std::uint32_t to) {
  return answer_or("delete_trade_history", false, [&] { return account_ops::delete_trade_history(from, to); });
}
position_record* database_instance::get_positions(int* count) {
  return buffer_or_none<position_record>("get_positions", count, [&] { return account_ops::get_positions(count); });
}
order_record* database_instance::get_pending_orders(int* count) {
  return buffer_or_none<order_record>("get_pending_orders", count,
                                      [&] { return account_ops::get_pending_orders(count); });
}
std::int64_t database_instance::get_total_assets() {
  return answer_or("get_total_assets", std::int64_t{0}, [] { return account_ops::get_total_assets(); });
}
void database_instance::reset_account() {
  database_edge::run("reset_account", [] { account_ops::reset_account(); });
}
int database_instance::get_remaining_days() {
  return answer_or("get_remaining_days", 0, [] { return account_ops::get_remaining_days(); });
}
int database_instance::get_fund_curve(fund_point* buffer) {
  return answer_or("get_fund_curve", 0, [&] { return account_ops::get_fund_curve(buffer); });
}
int database_instance::get_account_state(char* reason, int size) {
  return answer_or("get_account_state", ACCOUNT_NO_USER, [&] {
    std::string text;
    const int state = account_state(&text);
    if (reason && size > 0) {
      const std::size_t n = std::min(text.size(), std::size_t(size) - 1);
      std::memcpy(reason, text.data(), n);
      reason[n] = '\0';
    }
    return state;
  });
}

void database_instance::note_replay_stopped() {
  database_edge::run("note_replay_stopped", [] { save_account_moment(); });
}

int database_instance::get_cost_settings(cost_settings* out) {
  return answer_or("get_cost_settings", 0, [&] { return account_ops::get_cost_settings(out); });
}

bool database_instance::set_cost_settings(const cost_settings* in) {
  return answer_or("set_cost_settings", false, [&] { return account_ops::set_cost_settings(in); });
}

bool database_instance::is_day_synthesized(date_stamp date, const char* code) {
  return answer_or("is_day_synthesized", false, [&] { return stock_ops::is_day_synthesized(date, code); });
}

bool database_instance::get_period_mark(period_mark* out) {
  return answer_or("get_period_mark", false, [&] { return out && read_period_mark(out); });
}

int database_instance::get_downloads(char* text, int size) {
  return answer_or("get_downloads", 0, [&] {
    const std::vector<download_in_flight> files = downloads_in_flight();
    std::string lines;
    const std::string data_dir = platform::program_dir() + "data/";
    for (const download_in_flight& f : files) {
      const bool under = f.name.compare(0, data_dir.size(), data_dir) == 0;
      lines += (under ? f.name.substr(data_dir.size()) : f.name) + " " + std::to_string(f.received) + " " +
               std::to_string(f.expected) + "\n";
    }
    if (text && size > 0) {
      const std::size_t n = std::min<std::size_t>(lines.size(), std::size_t(size) - 1);
      std::memcpy(text, lines.data(), n);
      text[n] = 0;
    }
    return int(files.size());
  });
}

int database_instance::get_account_write_state(char* text, int size) {
  return answer_or("get_account_write_state", 0, [&] {
    const bool waiting = retry_account_write(false);
    const std::string message = waiting ? account_write_message() : std::string();
    if (text && size > 0) {
      const std::size_t n = std::min(message.size(), std::size_t(size) - 1);
      std::memcpy(text, message.data(), n);
      text[n] = '\0';
    }
    return waiting ? 1 : 0;
  });
}

// Run mode and replay day.
int database_instance::set_run_mode(int mode, date_stamp* day) {
  return answer_or("set_run_mode", -1, [&] { return ::set_run_mode(mode, day); });
}
int* database_instance::list_calendar_dates(int key, int* count) {
  return buffer_or_none<int>("list_calendar_dates", count, [&] { return ::list_calendar_dates(key, count); });
}
date_stamp* database_instance::restore_account_day(date_stamp* out) {
  return answer_or("restore_account_day", static_cast<date_stamp*>(nullptr),
                   [&] { return ::restore_account_day(out); });
}
date_stamp database_instance::previous_trading_day(date_stamp date) {
  return answer_or("previous_trading_day", date_stamp{}, [&] { return ::previous_trading_day(date); });
}
