/*
 * Builds and tears down the replay environment for stock tests by pointing module-wide state at
 * fakes owned by one object. The constructor prepares the program directory, installs the fake
 * modules and registers the message and debug callbacks; the destructor undoes this. Tests then
 * set the calendar before the replay day, whose index is looked up in it. Fetched URLs, messages
 * and debug lines gather in vectors guarded by one mutex and are read back as copies.
 */
#include "database/tests/stock_world.h"

#include "database/account/account_notices.h"

#include <stdlib.h>

#include <filesystem>

#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_history_settings.h"
#include "database/module_state.h"
#include "database/stocks/stock_handle.h"
#include "database/stocks/stock_operations.h"
#include "platform/debug_trace.h"
#include "platform/message_box.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"

void replay_clock_fake::ensure_stock_loaded(stock_handle* stock) {
  ++ensure_calls;
  // A stock that already holds data is left alone, so repeated calls raise the counter without
  // reloading; a null handle is only counted.
  if (stock && !stock->data.load()) stock_ops::load_stock(stock);
}

// The lambda reads the market table at call time, so tests may fill `markets` after construction.
stock_world::stock_world()
    : files([this](int code) { return markets.get_market(code); }) {
  setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1);
  program_.write("data_local.txt", "");
  std::filesystem::create_directories(program_ / "data");
  set_data_server_groups({"http://127.0.0.1:9/"}, {});
  host.set_module(MODULE_HERALD, &herald);
  host.set_module(MODULE_SIGNIN, &markets);
  host.set_module(MODULE_SCHEDULE, &clock);
  database_module_state& m = the_module();
  m.host = &host;
  {
    std::lock_guard<std::mutex> guard(m.date_limits_lock);
    m.date_limits.clear();
  }
  the_module().calendar.price_adjustment = 1;
  set_history({0, 0, 0, 0, 0, 0, 0});
  platform::set_message_presenter(&record_message, this);
  platform::set_debug_sink(&record_debug, this);
}

stock_world::~stock_world() {
  // Stocks are freed first, while the host and both callbacks still point at live members.
  stock_ops::free_all_fenshi_stock();
  platform::set_debug_sink(nullptr, nullptr);
  platform::set_message_presenter(nullptr, nullptr);
  database_module_state& m = the_module();
  m.host = nullptr;
  {
    std::lock_guard<std::mutex> guard(m.date_limits_lock);
    m.date_limits.clear();
  }
  the_module().calendar.days.clear();
  the_module().calendar.index = 0;
  set_history({0, 0, 0, 0, 0, 0, 0});
  set_data_server_groups({}, {});
  unsetenv("TARSEL_PROGRAM_DIR");
}

void stock_world::set_calendar(std::vector<day_date> days) { the_module().calendar.days = std::move(days); }

void stock_world::set_replay(day_date day, unsigned hour, unsigned minute, unsigned second) {
  // Needs the calendar already set, because the day is stored as an index into it.
  the_module().calendar.index = index_of_date(day.to_stamp());
  clock.set_moment(date_stamp::make(day.year, day.month, day.day, hour, minute, second));
}

void stock_world::set_listing(std::int32_t code, day_date first) {
  database_module_state& m = the_module();
  std::lock_guard<std::mutex> guard(m.date_limits_lock);
  m.date_limits.push_back(date_limit_record{code, first});
}

void stock_world::set_history(std::vector<int> ktype) {
  // Short lists are padded with zeros and extra values dropped: {5} becomes 5, 0, 0, 0, 0, 0, 0.
  ktype.resize(7);
  for (int i = 0; i < 7; ++i) the_module().chart_history.ktype[std::size_t(i)] = ktype[std::size_t(i)];
}

market_data_access stock_world::access() {
  // Both lambdas capture this world, so the returned object must not be used after it is
  // destroyed.
  market_data_access a;
  a.market = [this](int code) { return markets.get_market(code); };
  a.fetch = [this](const std::string& local, const std::string& url) {
    {
      // The URL is recorded before the fetch, so failed fetches are listed too; the lock ends
      // before the file work starts.
      std::lock_guard<std::mutex> guard(lock_);
      fetched_.push_back(url);
    }
    return fetch_data_file(local, url);
  };
  return a;
}

std::vector<std::string> stock_world::fetched() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fetched_;
}

void stock_world::clear_fetched() {
  std::lock_guard<std::mutex> guard(lock_);
  fetched_.clear();
}

std::vector<std::string> stock_world::messages() const {
  // Runs before the lock is taken: record_message locks the same non-recursive mutex, so
  // presenting a notice under it would deadlock.
  account_notices::show_waiting();  // queued by the internals these tests call
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

std::vector<std::string> stock_world::debug_lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return debug_lines_;
}

int stock_world::record_message(void* self, const char* caption, const char* text, unsigned) {
  auto* world = static_cast<stock_world*>(self);
  std::lock_guard<std::mutex> guard(world->lock_);
  // Stored as caption, bar, text: "Error" and "No data" become "Error|No data".
  world->messages_.push_back(std::string(caption) + "|" + text);
  return platform::IDOK;
}

void stock_world::record_debug(void* self, const char* line) {
  auto* world = static_cast<stock_world*>(self);
  std::lock_guard<std::mutex> guard(world->lock_);
  // Once 100000 lines are held, later ones are dropped, which bounds memory and keeps the earliest
  // output.
  if (world->debug_lines_.size() < 100000) world->debug_lines_.push_back(line);
}
