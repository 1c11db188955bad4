#include "database/database_instance.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "database/calendar_state.h"
#include "database/date_limits.h"
#include "database/day_handlers.h"
#include "database/module_state.h"
#include "database/run_state.h"
#include "database/trading_calendar_object.h"
#include "herald/herald_interface.h"
#include "platform/debug_trace.h"
#include "signin/signin_interface.h"
#include "support/config_file.h"

namespace {

// Leading decimal digits (with an optional sign) of a setting; 0 for none.
int leading_number(const std::string& text) { return std::atoi(text.c_str()); }

// The user information record of the sign-in module: 204 bytes, the user
// name as zero-terminated text at offset 100.
constexpr std::size_t user_info_size = 204;
constexpr std::size_t user_name_offset = 100;

}  // namespace

database_instance::database_instance(host_interface* host) {
  database_module_state& m = the_module();
  m.host = host;
  if (auto* herald = static_cast<herald_interface*>(host ? host->get_module(MODULE_HERALD) : nullptr))
    herald->start_aux_thread();
  if (!m.calendar) m.calendar.reset(create_trading_calendar(host, this));
  m.instance = this;
  config_file general = config_file::open_config("general.cfg");
  for (int i = 0; i < 7; ++i) chart_settings_[i] = leading_number(general.read_value("KGraph", "KType" + std::to_string(i)));
}

database_instance::~database_instance() {
  database_module_state& m = the_module();
  if (m.instance == this) m.instance = nullptr;
}

int database_instance::on_message(int code, int) {
  database_module_state& m = the_module();
  run_state& run = the_run_state();
  switch (code) {
    case MSG_START:
      m.started = true;  // the locks are ready from construction; from now on they are used
      break;
    case MSG_LOGIN:
      handle_login();
      break;
    case MSG_SESSION_END:
      end_trading_on_session_end();
      break;
    case MSG_DAY_START:
      if (run.run_mode.load() != RUN_MODE_FREE_REPLAY) open_trading_day();
      break;
    case MSG_DAY_CHECK: {
      const int index = the_calendar().index.load();
      if (run.run_mode.load() != RUN_MODE_FREE_REPLAY && m.day_check_armed.load() &&
          m.last_day_check_index.exchange(index) != index)
        open_trading_day();
      break;
    }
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
  return 0;
}

void database_instance::handle_login() {
  platform::debug_trace("login =====");
  database_module_state& m = the_module();
  unsigned char info[user_info_size] = {};
  if (auto* signin_module = static_cast<signin*>(m.host ? m.host->get_module(MODULE_SIGNIN) : nullptr))
    signin_module->get_user_info(reinterpret_cast<user_info*>(info));
  info[user_info_size - 1] = 0;
  const std::string user(reinterpret_cast<const char*>(info + user_name_offset));
  m.store.set_user(user);

  const calendar_state& c = the_calendar();
  if (!c.days.empty()) the_run_state().max_day = c.days.back().key();

  load_date_limits(module_data_access(m.host));

  if (auto* herald = static_cast<herald_interface*>(m.host ? m.host->get_module(MODULE_HERALD) : nullptr))
    herald->report_login(user.c_str());
}

void database_instance::release_buffer(void* buffer) { std::free(buffer); }
void database_instance::release_buffer_2(void* buffer) { std::free(buffer); }
void database_instance::release_buffer_3(void* buffer) { std::free(buffer); }

void database_instance::release_buffer_logged(void* buffer) {
  platform::debug_trace("Free %08" PRIxPTR, reinterpret_cast<std::uintptr_t>(buffer));
  std::free(buffer);
}

trading_calendar* database_instance::get_calendar() { return the_module().calendar.get(); }

bool database_instance::is_day_unavailable(date_stamp date, const char* code) {
  return ::is_day_unavailable(module_data_access(the_module().host), date, code);
}

int database_instance::get_run_mode() { return the_run_state().run_mode.load(); }

// No stock has data in its handle yet (stocks are not loaded by this
// module so far), so the adjacent tick time is 0 for every handle.
int database_instance::get_adjacent_tick_time(stock_handle*, int) { return 0; }

// Operations whose part of the module is not built yet answer their
// neutral result.
chart_bar* database_instance::get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) { return nullptr; }
tick_record* database_instance::get_ticks_until(stock_handle*, date_stamp, int* count) {
  if (count) *count = 0;
  return nullptr;
}
bool database_instance::get_quote(stock_handle*, book_block*, quote_header*) { return false; }
void database_instance::refresh_all_stock() {}
stock_handle* database_instance::get_stock_handle(const char*) { return nullptr; }
void database_instance::load_stock(stock_handle*) {}
void database_instance::free_all_fenshi_stock() {}
int database_instance::get_float_shares(const char*, date_stamp) { return 0; }
void database_instance::run_matching_now() {}
bool database_instance::submit_order(order_record*, int) { return false; }
int database_instance::get_settings(account_settings*) { return 0; }
void database_instance::set_settings(const account_settings*) {}
trade_record* database_instance::get_trade_history(std::uint32_t, std::uint32_t, int* count) {
  if (count) *count = 0;
  return nullptr;
}
bool database_instance::delete_trade_history(std::uint32_t, std::uint32_t) { return false; }
position_record* database_instance::get_positions(int* count) {
  if (count) *count = 0;
  return nullptr;
}
order_record* database_instance::get_pending_orders(int* count) {
  if (count) *count = 0;
  return nullptr;
}
std::int64_t database_instance::get_total_assets() { return 0; }
price3 database_instance::get_price_now(int) { return price3{0, 0}; }
void database_instance::reset_account() {}
int database_instance::get_remaining_days() { return 0; }
int database_instance::set_run_mode(int, date_stamp*) { return 0; }
int* database_instance::list_calendar_dates(int, int* count) {
  if (count) *count = 0;
  return nullptr;
}
date_stamp* database_instance::restore_account_day(date_stamp* out) { return out; }
int database_instance::get_handle_state(stock_handle*) { return 4; }
date_stamp database_instance::previous_trading_day(date_stamp) { return date_stamp{}; }
int database_instance::get_fund_curve(fund_point*) { return 0; }
