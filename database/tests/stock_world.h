// A replay world for stock tests: a scratch program directory with the
// offline marker and a data tree, a trading calendar, listing dates, chart
// history settings, and a host whose sign-in module answers markets from a
// table and whose replay clock answers a settable moment and loads a stock
// when asked to (schedule slot 33). Files come from stock_market_fixture.h.
// One world at a time: it sets module-wide state and puts it back.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "database/date_limit_record.h"
#include "database/day_date.h"
#include "database/market_data/market_data_access.h"
#include "database/tests/recording_modules.h"
#include "database/tests/stock_market_fixture.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

// Markets from a table (2 "sh", 1 "sz", 3 "zs"); 0 for other codes.
class market_table_signin final : public signin {
 public:
  std::map<int, int> markets;
  bool login(const char*, const char*) override { return false; }
  int get_stock_pool(stock_entry*, unsigned) override { return 0; }
  int get_version() override { return 0; }
  int copy_stock_pool(stock_entry*, unsigned) override { return 0; }
  void logout() override {}
  int get_user_info(user_info*) override { return 0; }
  unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
  int get_market(int code) override {
    auto it = markets.find(code);
    return it == markets.end() ? 0 : it->second;
  }
};

// The replay clock: a moment the test sets; slot 33 loads the stock
// through the database's load_stock when its handle holds no data.
class replay_clock_fake final : public schedule_interface {
 public:
  void set_moment(date_stamp moment) {
    std::lock_guard<std::mutex> guard(lock_);
    moment_ = moment;
  }
  std::uint8_t get_replay_moment(date_stamp* out) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!answers) return 0;
    *out = moment_;
    return 1;
  }
  void ensure_stock_loaded(stock_handle* stock) override;

  std::atomic<bool> answers{true};
  std::atomic<int> ensure_calls{0};

 private:
  std::mutex lock_;
  date_stamp moment_{};
};

class stock_world {
 public:
  stock_world();
  ~stock_world();
  stock_world(const stock_world&) = delete;
  stock_world& operator=(const stock_world&) = delete;

  // The calendar and the replay day (calendar_index); the moment is set to
  // `time` of that day.
  void set_calendar(std::vector<day_date> days);
  void set_replay(day_date day, unsigned hour = 9, unsigned minute = 30, unsigned second = 0);
  void set_moment(date_stamp moment) { clock.set_moment(moment); }
  void set_listing(std::int32_t code, day_date first);
  // KType0 .. KType6.
  void set_history(std::vector<int> ktype);

  // Data access as the module uses it (markets from the table, offline
  // files), recording every relative URL fetched.
  market_data_access access();
  std::vector<std::string> fetched() const;
  void clear_fetched();

  std::vector<std::string> messages() const;
  std::vector<std::string> debug_lines() const;

  const std::string& dir() const { return program_.path(); }

  fake_host host;
  recording_herald herald;
  market_table_signin markets;
  replay_clock_fake clock;
  stock_fixture::writer files;

 private:
  static int record_message(void* self, const char* caption, const char* text, unsigned style);
  static void record_debug(void* self, const char* line);

  test_support::scratch_dir program_;
  mutable std::mutex lock_;
  std::vector<std::string> fetched_;
  std::vector<std::string> messages_;
  std::vector<std::string> debug_lines_;
};
