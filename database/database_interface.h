// The database module's operation table (module 3). Buffers it answers are
// its own: give them back through release_buffer (slots 3, 23, 30).
#pragma once

#include <cstdint>

#include "database/account_state.h"
#include "database/date_stamp.h"
#include "database/period_mark.h"
#include "database/price3.h"
#include "database/trading_calendar.h"
#include "module_api/module_api.h"

// Run modes (set_run_mode, get_run_mode).
inline constexpr int RUN_MODE_NONE = 0;
inline constexpr int RUN_MODE_FREE_REPLAY = 1;
inline constexpr int RUN_MODE_TRADING = 2;

// The database's own message code, sent to its instance's on_message
// directly (never broadcast): it answers the number of slots of this table
// (database_slot_count), so that a caller may see whether an appended slot
// is there before calling it. A database without it answers 0.
inline constexpr int MSG_DATABASE_SLOT_COUNT = 0x3000001;
// Slots 0..44 (is_day_synthesized is the last).
inline constexpr int database_slot_count = 45;

// Actions of submit_order.
inline constexpr int ORDER_ACTION_PLACE = 1;
inline constexpr int ORDER_ACTION_CANCEL = 2;

// States of a handle (get_handle_state).
inline constexpr int HANDLE_READY = 0;            // the stock's data is loaded
inline constexpr int HANDLE_DATA_MISSING = 1;     // loaded, but its data files are missing
inline constexpr int HANDLE_NOT_LISTED = 2;       // loaded, not listed on the replay day
inline constexpr int HANDLE_NO_STOCK_DATA = 3;    // requested, nothing loaded yet
inline constexpr int HANDLE_NEVER_REQUESTED = 4;  // null, or never looked up

// Records that cross this table; each is defined in its own header.
struct stock_handle;      // 16-byte handle of a code; stays valid for the module's life
struct chart_bar;         // 42 bytes
struct chart_info;
struct tick_record;       // 81 bytes
struct book_block;        // 123 bytes
struct quote_header;      // 102 bytes
struct order_record;      // 42 bytes
struct account_settings;  // 45 bytes
struct trade_record;      // 41 bytes
struct position_record;   // 15 bytes
struct fund_point;        // 8 bytes
struct cost_settings;     // 9 bytes

class database_interface : public super_interface {
 public:
  // slot 0: destructor (frees no module-wide state); slot 1: on_message.
  // slot 2: chart bars of a stock for period 0-6 up to `moment`.
  virtual chart_bar* get_chart_bars(stock_handle* stock, int period, date_stamp moment, int day_count,
                                    chart_info* info) = 0;
  // slot 3: frees a buffer this module answered; null is allowed.
  virtual void release_buffer(void* buffer) = 0;
  // slot 4: the day's ticks up to `moment`.
  virtual tick_record* get_ticks_until(stock_handle* stock, date_stamp moment, int* count) = 0;
  // slot 5: quote snapshot at the current replay time.
  virtual bool get_quote(stock_handle* stock, book_block* book, quote_header* header) = 0;
  // slot 6
  virtual void refresh_all_stock() = 0;
  // slot 7: finds or creates the handle of a code.
  virtual stock_handle* get_stock_handle(const char* code) = 0;
  // slot 8
  virtual void load_stock(stock_handle* stock) = 0;
  // slot 9
  virtual void free_all_fenshi_stock() = 0;
  // slot 10: the module's trading calendar object.
  virtual trading_calendar* get_calendar() = 0;
  // slot 11: float shares (units of 10,000) in force on a date.
  virtual int get_float_shares(const char* code, date_stamp date) = 0;
  // slot 12: traces "Free %08x", then frees a non-null buffer.
  virtual void release_buffer_logged(void* buffer) = 0;
  // slot 13: whether the stock has no data on that date.
  virtual bool is_day_unavailable(date_stamp date, const char* code) = 0;
  // slot 14: one matching pass, waited for.
  virtual void run_matching_now() = 0;
  // slot 15: places (ORDER_ACTION_PLACE) or cancels (ORDER_ACTION_CANCEL) an order.
  virtual bool submit_order(order_record* order, int action) = 0;
  // slot 16: copy of the account settings; answers 1.
  virtual int get_settings(account_settings* out) = 0;
  // slot 17: replaces and saves the account settings.
  virtual void set_settings(const account_settings* in) = 0;
  // slot 18: trades whose date key lies in [from, to].
  virtual trade_record* get_trade_history(std::uint32_t from, std::uint32_t to, int* count) = 0;
  // slot 19
  virtual bool delete_trade_history(std::uint32_t from, std::uint32_t to) = 0;
  // slot 20
  virtual position_record* get_positions(int* count) = 0;
  // slot 21
  virtual order_record* get_pending_orders(int* count) = 0;
  // slot 22: cash plus positions at current prices, in cents.
  virtual std::int64_t get_total_assets() = 0;
  // slot 23: same as slot 3; it stands after the account lists (slots 18-21).
  virtual void release_account_buffer(void* buffer) = 0;
  // slot 24: price of a code at the current replay time.
  virtual price3 get_price_now(int code) = 0;
  // slot 25
  virtual void reset_account() = 0;
  // slot 26: trading days left in the period.
  virtual int get_remaining_days() = 0;
  // slot 27: enters free replay (RUN_MODE_FREE_REPLAY) or trading (RUN_MODE_TRADING).
  virtual int set_run_mode(int mode, date_stamp* day) = 0;
  // slot 28: a RUN_MODE_ value.
  virtual int get_run_mode() = 0;
  // slot 29: years, months or days present in the calendar.
  virtual int* list_calendar_dates(int key, int* count) = 0;
  // slot 30: same as slot 3; the desk gives back the calendar dates (slot 29)
  // through it.
  virtual void release_calendar_buffer(void* buffer) = 0;
  // slot 31: reads the settings and restores the replay day into `out`.
  virtual date_stamp* restore_account_day(date_stamp* out) = 0;
  // slot 32: state of a handle, a HANDLE_ value.
  virtual int get_handle_state(stock_handle* stock) = 0;
  // slot 33: the trading day before a date.
  virtual date_stamp previous_trading_day(date_stamp date) = 0;
  // slot 34: time of the next (0) or previous (1) tick around the quote's tick.
  virtual int get_adjacent_tick_time(stock_handle* stock, int which) = 0;
  // slot 35: copies the fund curve into `buffer` (when not null); answers the count.
  virtual int get_fund_curve(fund_point* buffer) = 0;
  // slot 36: the state of the signed-in user's account, an ACCOUNT_ code
  // (database/account_state.h); the reason of a refusal (GBK) goes to
  // `reason`, cut to `size` bytes with the terminator (may be null).
  virtual int get_account_state(char* reason, int size) = 0;
  // slot 37: 1 while a change of the account waits to be written (a full
  // disk, an I/O error), else 0; the message naming the file and the cause
  // (GBK) goes to `text`, cut to `size` bytes with the terminator (may be
  // null). Tries the waiting change again when its last try is 5 s old.
  virtual int get_account_write_state(char* text, int size) = 0;
  // slot 38: the replay clock has stopped moving (a pause, a play target
  // reached, a seek, a step): in trading mode the account's moment is
  // written now, with the T+1 switch in force on its day.
  virtual void note_replay_stopped() = 0;
  // slot 39: where the account's current trading period and the one before
  // it began in the trade history and the fund curve (database/period_mark.h);
  // false when the account has no mark (nobody signed in, or an account
  // older than the mark).
  virtual bool get_period_mark(period_mark* out) = 0;
  // slot 40: cancels the one pending order at `position` (0-based, in the
  // order get_pending_orders answers) when `order` matches it (code, side,
  // limit, volume, placed_at), giving its reservation back, as one change
  // of the account; orders placed in the same second stay. With position
  // -1 and a null `order` every pending order goes, as one change. False
  // (nothing changed) when the order at that place is another, when there
  // is none, or when the change cannot be written.
  virtual bool cancel_pending_order(int position, const order_record* order) = 0;
  // slot 41: copy of the account's broker costs (database/cost_settings.h);
  // answers 1, or 0 (nothing copied) when no account is open.
  virtual int get_cost_settings(cost_settings* out) = 0;
  // slot 42: replaces and saves the broker costs as one change of the
  // account. False (nothing changed) when no account is open, a value lies
  // outside its range, orders are pending and a cost would change (their
  // reservations were made with the old costs), or the change cannot be
  // written.
  virtual bool set_cost_settings(const cost_settings* in) = 0;
  // slot 43: the data files being downloaded now, one line each, "name
  // received expected" (name: the file's path under the data directory;
  // bytes so far and announced, 0 unknown), into `text` cut to `size` bytes
  // with the terminator (may be null); answers how many files.
  virtual int get_downloads(char* text, int size) {
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  // slot 44: whether the trades of `code`'s day `date` were made by the
  // importer from minute bars (its mark file, brought up to date first).
  // False for a day of real ticks, an unknown code or a null one.
  virtual bool is_day_synthesized(date_stamp date, const char* code) = 0;
};
