// Stand-ins for the modules the console talks to: a sign-in module with one
// user, a database with one stock whose quote state the test sets, and a
// replay clock that records what it was asked. Each records its calls.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/book_block.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/database_interface.h"
#include "database/order_record.h"
#include "database/quote_header.h"
#include "database/tick_record.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "signin/user_info.h"

class signin_stub final : public signin {
 public:
  std::vector<std::string> calls;
  bool signed_in = false;
  std::string user;

  bool login(const char* user_name, const char* password) override {
    calls.push_back(std::string("login ") + user_name + " " + password);
    signed_in = std::string(password) == "3cf07d4e8c6e2ac8f3f0e1c2da5cf0bb";  // the stub's digest of "secret"
    if (signed_in) user = user_name;
    return signed_in;
  }
  int get_stock_pool(stock_entry* out, unsigned max_count) override {
    if (!signed_in) return -1;
    if (out && max_count >= 1) {
      std::memset(out, 0, sizeof *out);
      std::memcpy(out->code, "600000", 6);
      std::memcpy(out->name, "浦发银行", std::strlen("浦发银行"));
    }
    return 1;
  }
  int get_version() override { return 0; }
  int copy_stock_pool(stock_entry*, unsigned) override { return 0; }
  void logout() override { signed_in = false; }
  int get_user_info(user_info* out) override {
    if (!signed_in) return -1;
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->user_name, user.c_str(), sizeof out->user_name - 1);
    return 0;
  }
  unsigned md5_hex(const char* text, char* out, unsigned max_length) override {
    calls.push_back(std::string("md5 ") + text);
    const std::string digest = std::string(text) == "secret" ? "3cf07d4e8c6e2ac8f3f0e1c2da5cf0bb"
                                                             : "00000000000000000000000000000000";
    if (out) std::memcpy(out, digest.data(), max_length < 32 ? max_length : 32);
    return out ? (max_length < 32 ? max_length : 32) : 32;
  }
  int get_market(int) override { return 2; }
};

class calendar_stub final : public trading_calendar {
 public:
  int get_price_adjustment() override { return 1; }
  void set_price_adjustment(int) override {}
  date_stamp* pick_random_start_day(date_stamp* out, int) override { return out; }
  date_stamp* current_day_date(date_stamp* out) override {
    *out = date_stamp::make(2010, 1, 5);
    return out;
  }
  int index_of_date(date_stamp) override { return 0; }
  bool set_current_day(date_stamp) override { return true; }
  bool next_trading_day(date_stamp, date_stamp*) override { return false; }
  const char* current_data_host() override { return nullptr; }
};

class database_stub final : public database_interface {
 public:
  std::vector<std::string> calls;
  calendar_stub calendar;
  int mode = 0;
  bool unavailable = false;   // is_day_unavailable
  int handle_state = 0;       // get_handle_state
  quote_header header{};      // what get_quote copies
  book_block book{};
  int next_tick = 100;        // get_adjacent_tick_time(…, 0)
  std::vector<chart_bar> bars;
  std::mutex records_lock;  // guards pending and history, which a test may change from another thread
  std::vector<order_record> pending;
  std::vector<trade_record> history;
  bool keeps_placed = false;  // a placed order stays pending until the test fills it
  date_stamp placed_at = date_stamp::make(2010, 1, 5, 10, 0, 0);  // the moment submit_order gives an order
  order_record last_order{};
  std::vector<tick_record> ticks;

  database_stub() {
    header.present = 1;
    header.code = 600000;
    header.state = STOCK_READY;
    header.last = price3::make(10, 5);
    header.previous_close = price3::make(10, 0);
    header.ticks_so_far = 3;
  }

  stock_handle* handle() { return reinterpret_cast<stock_handle*>(this); }

  chart_bar* get_chart_bars(stock_handle*, int period, date_stamp, int days, chart_info* info) override {
    calls.push_back("bars " + std::to_string(period) + " " + std::to_string(days));
    *info = chart_info{};
    if (bars.empty()) return nullptr;
    info->count = int(bars.size());
    auto* copy = reinterpret_cast<chart_bar*>(new char[bars.size() * sizeof(chart_bar)]);
    std::memcpy(copy, bars.data(), bars.size() * sizeof(chart_bar));
    return copy;
  }
  // Every buffer here is an array of records.
  void release_buffer(void* buffer) override { delete[] static_cast<char*>(buffer); }
  tick_record* get_ticks_until(stock_handle*, date_stamp, int* count) override {
    *count = int(ticks.size());
    if (ticks.empty()) return nullptr;
    auto* copy = reinterpret_cast<tick_record*>(new char[ticks.size() * sizeof(tick_record)]);
    std::memcpy(copy, ticks.data(), ticks.size() * sizeof(tick_record));
    return copy;
  }
  bool get_quote(stock_handle*, book_block* b, quote_header* h) override {
    *b = book_block{};
    *h = quote_header{};
    h->present = header.present;
    h->code = header.code;
    h->state = header.state;
    if (header.state != STOCK_READY) return false;
    *h = header;
    *b = book;
    return true;
  }
  void refresh_all_stock() override {}
  stock_handle* get_stock_handle(const char* code) override {
    calls.push_back(std::string("handle ") + code);
    return handle();
  }
  void load_stock(stock_handle*) override {}
  void free_all_fenshi_stock() override {}
  trading_calendar* get_calendar() override { return &calendar; }
  int get_float_shares(const char*, date_stamp) override { return 0; }
  void release_buffer_logged(void* b) override { release_buffer(b); }
  bool is_day_unavailable(date_stamp, const char*) override { return unavailable; }
  void run_matching_now() override {}
  bool submit_order(order_record* order, int action) override {
    calls.push_back("submit " + std::to_string(action));
    last_order = *order;
    order->placed_at = placed_at;
    if (keeps_placed && action == 1) {
      std::lock_guard<std::mutex> guard(records_lock);
      pending.push_back(*order);
    }
    return true;
  }
  int get_settings(account_settings* out) override {
    *out = default_account_settings(0);
    return 1;
  }
  void set_settings(const account_settings*) override { calls.push_back("set_settings"); }
  trade_record* get_trade_history(std::uint32_t, std::uint32_t, int* count) override {
    std::lock_guard<std::mutex> guard(records_lock);
    *count = int(history.size());
    if (history.empty()) return nullptr;
    auto* copy = reinterpret_cast<trade_record*>(new char[history.size() * sizeof(trade_record)]);
    std::memcpy(copy, history.data(), history.size() * sizeof(trade_record));
    return copy;
  }
  bool delete_trade_history(std::uint32_t, std::uint32_t) override { return false; }
  std::vector<position_record> positions;  // what get_positions answers
  position_record* get_positions(int* count) override {
    *count = int(positions.size());
    if (positions.empty()) return nullptr;
    auto* copy = reinterpret_cast<position_record*>(new char[positions.size() * sizeof(position_record)]);
    std::memcpy(copy, positions.data(), positions.size() * sizeof(position_record));
    return copy;
  }
  order_record* get_pending_orders(int* count) override {
    std::lock_guard<std::mutex> guard(records_lock);
    *count = int(pending.size());
    if (pending.empty()) return nullptr;
    auto* copy = reinterpret_cast<order_record*>(new char[pending.size() * sizeof(order_record)]);
    std::memcpy(copy, pending.data(), pending.size() * sizeof(order_record));
    return copy;
  }
  std::int64_t get_total_assets() override { return 10'000'000; }
  void release_account_buffer(void* b) override { release_buffer(b); }
  price3 get_price_now(int) override { return price3::make(10, 5); }
  void reset_account() override { calls.push_back("reset"); }
  int get_remaining_days() override { return 2; }
  int set_run_mode(int, date_stamp*) override { return 0; }
  int get_run_mode() override { return mode; }
  int* list_calendar_dates(int key, int* count) override {
    // January 2010 has the 4th to the 8th.
    if (key != (2010 << 16 | 1 << 8)) {
      *count = 0;
      return nullptr;
    }
    *count = 5;
    int* days = reinterpret_cast<int*>(new char[5 * sizeof(int)]);
    for (int i = 0; i < 5; ++i) days[i] = 4 + i;
    return days;
  }
  void release_calendar_buffer(void* b) override { release_buffer(b); }
  date_stamp* restore_account_day(date_stamp* out) override { return out; }
  int get_handle_state(stock_handle*) override { return handle_state; }
  date_stamp previous_trading_day(date_stamp d) override { return d; }
  int get_adjacent_tick_time(stock_handle*, int which) override { return which == 0 ? next_tick : 0; }
  int get_fund_curve(fund_point*) override { return 0; }
  int get_account_write_state(char*, int) override { return account_write_waiting; }
  void note_replay_stopped() override { ++replay_stops; }
  std::atomic<int> replay_stops{0};  // note_replay_stopped calls
  bool get_period_mark(period_mark*) override { return false; }
  int account_write_waiting = 0;  // what get_account_write_state answers
  int get_account_state(char* reason, int size) override {
    if (reason && size > 0) std::snprintf(reason, std::size_t(size), "%s", account_reason.c_str());
    return account;
  }
  int account = ACCOUNT_OPEN;  // what get_account_state answers
  std::string account_reason;
  bool cancel_pending_order(int position, const order_record*) override {
    calls.push_back("cancel_pending " + std::to_string(position));
    std::lock_guard<std::mutex> guard(records_lock);
    if (position == -1) pending.clear();
    else if (position >= 0 && std::size_t(position) < pending.size()) pending.erase(pending.begin() + position);
    else return false;
    return true;
  }
  cost_settings costs{0, 0, 0};  // what get_cost_settings answers and set_cost_settings replaces
  int get_cost_settings(cost_settings* out) override {
    calls.push_back("get_cost_settings");
    if (out) *out = costs;
    return 1;
  }
  bool set_cost_settings(const cost_settings* in) override {
    calls.push_back("set_cost_settings");
    if (!in) return false;
    costs = *in;
    return true;
  }
  std::string synthesized_code;  // the stock whose every day is_day_synthesized answers true for
  bool is_day_synthesized(date_stamp, const char* code) override {
    calls.push_back("is_day_synthesized");
    return code && !synthesized_code.empty() && synthesized_code == code;
  }
  int slot_count = database_slot_count;  // what MSG_DATABASE_SLOT_COUNT answers (0: a database without it)
  int on_message(int code, int) override { return code == MSG_DATABASE_SLOT_COUNT ? slot_count : 0; }
};

class schedule_stub final : public schedule_interface {
 public:
  std::vector<std::string> calls;
  database_stub* database = nullptr;
  date_stamp moment = date_stamp::make(2010, 1, 5, 10, 0, 0);

  std::uint8_t get_replay_moment(date_stamp* out) override {
    *out = moment;
    return 1;
  }
  void ensure_stock_loaded(stock_handle*) override { calls.push_back("ensure"); }
  std::int32_t enter_run_mode(std::int32_t mode, date_stamp* day) override {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", day->year(), day->month(), day->day());
    calls.push_back("enter " + std::to_string(mode) + " " + text);
    if (database) database->mode = mode;
    return 0;
  }
  bool seek(std::int32_t t) override {
    calls.push_back("seek " + std::to_string(t));
    return true;
  }
  bool play_until(std::int32_t t) override {
    calls.push_back("play_until " + std::to_string(t));
    return true;
  }
  bool set_speed(std::int32_t speed) override {
    calls.push_back("speed " + std::to_string(speed));
    return is_replay_speed(speed);
  }
  bool get_state(replay_clock_state* out) override {
    *out = replay_clock_state{};
    out->moment = moment;
    out->speed = 1;
    return true;
  }
  bool wait_until_paused(std::int32_t) override { return true; }
};
