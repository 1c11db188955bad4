#include "schedule/module_replay_driver.h"

#include "database/account_settings.h"
#include "database/database_interface.h"

namespace {

// database slot 34: which = 0 asks for the next tick.
constexpr int next_tick = 0;

}  // namespace

database_interface* module_replay_driver::database() {
  return static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
}

int module_replay_driver::run_mode() {
  database_interface* db = database();
  return db ? db->get_run_mode() : RUN_MODE_NONE;
}

bool module_replay_driver::current_day(date_stamp* out) {
  database_interface* db = database();
  trading_calendar* calendar = db ? db->get_calendar() : nullptr;
  if (!calendar) return false;
  date_stamp day{};
  calendar->current_day_date(&day);
  *out = day;
  return true;
}

void module_replay_driver::free_stocks() {
  if (database_interface* db = database()) db->free_all_fenshi_stock();
}

void module_replay_driver::refresh_stocks() {
  if (database_interface* db = database()) db->refresh_all_stock();
}

bool module_replay_driver::has_pending_orders() {
  database_interface* db = database();
  if (!db) return false;
  int count = 0;
  order_record* orders = db->get_pending_orders(&count);
  db->release_buffer(orders);
  return count > 0;
}

// Slots 37 and 38 are appended to the database's table: asked for first
// (a database built to the contract's letter answers 0 and has neither).
bool module_replay_driver::account_write_waiting() {
  database_interface* db = database();
  return db && db->on_message(MSG_DATABASE_SLOT_COUNT, 0) > 37 && db->get_account_write_state(nullptr, 0) == 1;
}

void module_replay_driver::run_matching() {
  if (database_interface* db = database()) db->run_matching_now();
}

void module_replay_driver::broadcast(int code) { host_->broadcast(code, 0); }

int module_replay_driver::set_run_mode(int mode, date_stamp* day) {
  database_interface* db = database();
  return db ? db->set_run_mode(mode, day) : -1;
}

void module_replay_driver::restore_account_day(date_stamp* out) {
  if (database_interface* db = database()) db->restore_account_day(out);
}

void module_replay_driver::ensure_loaded(stock_handle* stock) {
  database_interface* db = database();
  if (!db || !stock) return;
  if (db->get_handle_state(stock) == HANDLE_NO_STOCK_DATA) db->load_stock(stock);
}

int module_replay_driver::next_trade_time(stock_handle* stock) {
  database_interface* db = database();
  return db && stock ? db->get_adjacent_tick_time(stock, next_tick) : 0;
}

void module_replay_driver::moment_settled() {
  database_interface* db = database();
  if (db && db->on_message(MSG_DATABASE_SLOT_COUNT, 0) > 38) db->note_replay_stopped();
}

bool module_replay_driver::period_first_day() {
  database_interface* db = database();
  account_settings s{};
  if (!db || db->get_settings(&s) != 1) return false;
  const std::int32_t current = s.current_day, start = s.period_start_day;  // packed fields, copied
  return current == start;
}
