// What a test of the simulated account builds on, outside any test
// framework (a crash-test writer uses it too): a replay clock whose moment
// is set from outside, a calendar of weekdays, prices, trades, orders,
// loaded stocks made from tick lists and daily files in the data tree.
#pragma once

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "database/daily_record.h"
#include "database/market_data/data_file_path.h"
#include "database/market_data/market_data_access.h"
#include "database/module_state.h"
#include "database/order_record.h"
#include "database/stocks/stock_cache.h"
#include "database/trading_seconds.h"
#include "schedule/schedule_interface.h"
#include "support/code_text.h"
#include "support/packed_file.h"

// The replay clock: answers the moment the test set (atomically, so the
// matching worker may read it while the test moves it). Slot 33 counts its
// calls and runs `on_ensure` when one is set. While `throws` is set, slot 3
// throws std::bad_alloc: a failure deep inside whatever asked for the time.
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

  std::atomic<bool> throws{false};

  std::uint8_t get_replay_moment(date_stamp* out) override {
    if (throws.load()) throw std::bad_alloc();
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

// Lists a stock with these ticks as loaded, its handle pointing at it.
inline stock_data* load_test_stock(std::int32_t code, std::vector<tick_record> ticks) {
  database_module_state& m = the_module();
  auto stock = std::make_unique<stock_data>();
  stock->header.present = 1;
  stock->header.code = code;
  stock->header.state = STOCK_READY;
  stock->ticks = std::move(ticks);
  stock_handle* handle = the_module().stocks.handle_of(code_text(code).c_str());
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  stock_data* listed = the_module().stocks.add_loaded(std::move(stock));
  handle->data.store(listed);
  return listed;
}

inline void free_test_stocks() {
  database_module_state& m = the_module();
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  the_module().stocks.free_all();
}

// Writes the packed daily file of `code` for `year` into the data tree of
// the program directory: one bar (open = close = high = low) per given day.
// The market of the code comes from the sign-in module of `host`. Write every
// daily file before the first lookup: the module keeps the last file it read.
inline bool write_daily_file(host_interface* host, std::int32_t code, unsigned year,
                             const std::map<day_date, price3>& closes) {
  std::string content;
  for (const auto& [day, close] : closes) {
    daily_record r{};
    r.date = day;
    r.bar.open = r.bar.close = r.bar.high = r.bar.low = close;
    r.bar.volume = 1000;
    content.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  std::string local;
  const market_data_access access = module_data_access(host);
  if (!data_file_path(date_stamp::make(year, 1, 1), code_text(code).c_str(), data_kind::day, access.market, &local,
                      nullptr))
    return false;
  std::vector<std::uint8_t> packed;
  if (!pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), windows_file_time_now(),
                    &packed))
    return false;
  std::ofstream out(local, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
  return bool(out);
}
