// A simulated account to test against: a scratch program directory with
// offline market data (daily files written here), the module state bound to
// user "alice" there, a trading calendar, a replay clock whose moment the
// test sets, loaded stocks made from tick lists, and the messages shown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/account_settings.h"
#include "database/calendar_state.h"
#include "database/daily_record.h"
#include "database/data_file_path.h"
#include "database/market_data_access.h"
#include "database/matching_worker.h"
#include "database/module_state.h"
#include "database/run_state.h"
#include "database/stock_cache.h"
#include "database/tests/recording_modules.h"
#include "database/trading_seconds.h"
#include "platform/message_box.h"
#include "schedule/schedule_interface.h"
#include "support/packed_file.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

// The replay clock: answers the moment the test set (atomically, so the
// matching worker may read it while the test moves it). Slot 33 counts its
// calls and runs `on_ensure` when one is set.
class settable_schedule final : public schedule_interface {
 public:
  void set(date_stamp moment) { bits_.store(moment.bits()); }
  date_stamp moment() const {
    date_stamp s{};
    s.set_bits(bits_.load());
    return s;
  }
  std::atomic<bool> answers{true};
  std::atomic<int> ensure_calls{0};
  void (*on_ensure)(stock_handle*) = nullptr;

  std::uint8_t get_replay_moment(date_stamp* out) override {
    if (!answers.load()) return 0;
    *out = moment();
    return 1;
  }
  void ensure_stock_loaded(stock_handle* stock) override {
    ++ensure_calls;
    if (on_ensure) on_ensure(stock);
  }

 private:
  std::atomic<std::uint64_t> bits_{0};
};

// Every weekday from `first` to `last` (inclusive).
inline std::vector<day_date> weekdays(day_date first, day_date last) {
  std::vector<day_date> days;
  std::tm t{};
  t.tm_year = first.year - 1900;
  t.tm_mon = first.month - 1;
  t.tm_mday = first.day;
  t.tm_hour = 12;
  for (;;) {
    std::mktime(&t);
    day_date d = day_date::make(unsigned(t.tm_year + 1900), unsigned(t.tm_mon + 1), unsigned(t.tm_mday));
    if (d > last) break;
    if (t.tm_wday != 0 && t.tm_wday != 6) days.push_back(d);
    ++t.tm_mday;
  }
  return days;
}

inline price3 yuan(double value) { return price3::from_cents(std::int64_t(value * 100 + 0.5)); }

// A trade at `t` (trading seconds) with the best ask and bid of the book.
inline tick_record tick_at(int t, price3 price, price3 best_ask = {}, price3 best_bid = {}, int volume = 100) {
  tick_record r{};
  r.time = static_cast<std::uint16_t>(t);
  r.price = price;
  r.volume = volume;
  r.direction = 'B';
  r.asks[0].price = best_ask;
  r.asks[0].volume = 10;
  r.bids[0].price = best_bid;
  r.bids[0].volume = 10;
  return r;
}

inline order_record make_order(std::int32_t code, std::int32_t side, price3 limit, std::int32_t volume) {
  order_record o{};
  o.code = code;
  o.side = side;
  o.limit = limit;
  o.volume = volume;
  return o;
}

inline std::string code_text_of(std::int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}

// Lists a stock with these ticks as loaded, its handle pointing at it.
inline stock_data* load_test_stock(std::int32_t code, std::vector<tick_record> ticks) {
  database_module_state& m = the_module();
  auto stock = std::make_unique<stock_data>();
  stock->header.present = 1;
  stock->header.code = code;
  stock->header.state = STOCK_READY;
  stock->ticks = std::move(ticks);
  stock_handle* handle = the_stocks().handle_of(code_text_of(code).c_str());
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  stock_data* listed = the_stocks().add_loaded(std::move(stock));
  handle->data.store(listed);
  return listed;
}

inline void free_test_stocks() {
  database_module_state& m = the_module();
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  the_stocks().free_all();
}

class account_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "data");
    dir.write("data_local.txt", "");  // offline: the data files written here are the market
    setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
    host.set_module(MODULE_HERALD, &herald);
    host.set_module(MODULE_SIGNIN, &user);
    host.set_module(MODULE_SCHEDULE, &schedule);
    database_module_state& m = the_module();
    m.host = &host;
    m.store.set_user("alice");
    m.pending_orders.clear();
    m.settings = default_account_settings(0);
    calendar_state& c = the_calendar();
    c.host = &host;
    c.days = weekdays(day_date::make(2008, 1, 2), day_date::make(2008, 3, 31));
    c.index = 0;
    the_run_state().run_mode = RUN_MODE_NONE;
    platform::set_message_presenter(&record_message, this);
  }
  void TearDown() override {
    if (matching_worker_running()) stop_matching_worker();
    platform::set_message_presenter(nullptr, nullptr);
    free_test_stocks();
    the_module().host = nullptr;
    the_module().pending_orders.clear();
    the_calendar().host = nullptr;
    the_calendar().days.clear();
    the_run_state().run_mode = RUN_MODE_NONE;
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  static int record_message(void* self, const char* caption, const char* text, unsigned) {
    auto* t = static_cast<account_test*>(self);
    std::lock_guard<std::mutex> guard(t->messages_lock);
    t->messages.push_back(std::string(caption) + ": " + text);
    return platform::IDOK;
  }
  std::vector<std::string> take_messages() {
    std::lock_guard<std::mutex> guard(messages_lock);
    std::vector<std::string> taken;
    taken.swap(messages);
    return taken;
  }

  // The calendar day at `index` and its calendar index.
  static day_date day_at(int index) { return the_calendar().days[std::size_t(index)]; }
  static int index_of_day(day_date d) { return index_of_date(d.to_stamp()); }
  // Makes `index` the replay day and the clock's moment that day at `t`.
  void replay_at(int index, int t) {
    the_calendar().index = index;
    schedule.set(with_trading_time(day_at(index).to_stamp(), t));
  }

  // Writes the daily file of `code` for `year`: one bar (close = open = high
  // = low) per given day. Write every daily file before the first lookup:
  // the module keeps the last file it read.
  void write_daily_file(std::int32_t code, unsigned year, const std::map<day_date, price3>& closes) {
    std::string content;
    for (const auto& [day, close] : closes) {
      daily_record r{};
      r.date = day;
      r.bar.open = r.bar.close = r.bar.high = r.bar.low = close;
      r.bar.volume = 1000;
      content.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    std::string local;
    const market_data_access access = module_data_access(&host);
    ASSERT_TRUE(data_file_path(date_stamp::make(year, 1, 1), code_text_of(code).c_str(), data_kind::day, access.market,
                               &local, nullptr));
    std::vector<std::uint8_t> packed;
    ASSERT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(),
                             windows_file_time_now(), &packed));
    dir.write(local.substr(dir.path().size()), std::string(packed.begin(), packed.end()));
  }
  // A daily file with the same close on every calendar day.
  void trade_every_day(std::int32_t code, price3 close) {
    std::map<day_date, price3> closes;
    for (const day_date& d : the_calendar().days) closes[d] = close;
    write_daily_file(code, 2008, closes);
  }

  std::vector<position_record> positions_on_disk() {
    std::vector<position_record> positions;
    the_module().store.read_positions(&positions, the_module().settings);
    return positions;
  }
  std::vector<order_record> orders_on_disk() {
    std::vector<order_record> orders;
    the_module().store.read_orders(&orders);
    return orders;
  }
  account_settings settings_on_disk() {
    account_settings s{};
    EXPECT_TRUE(the_module().store.read_settings(&s));
    return s;
  }

  test_support::scratch_dir dir;
  fake_host host;
  recording_herald herald;
  fake_signin user{"alice"};
  settable_schedule schedule;
  std::mutex messages_lock;
  std::vector<std::string> messages;
};
