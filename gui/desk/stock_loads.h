// stock_loads: the desk's loading workers. A front end's command never
// loads a stock itself (a load may wait on the network): it asks here, and
// a worker finds out whether the stock has data on the replay day and loads
// it (database slot 8, through the clock's slot 33), at most
// load_worker_count stocks at once, so that one slow file never holds up
// another stock's.
//
// What a worker found last is kept per code and replay day (the day's date
// key) until the day changes; asking anew for the same code and day while
// it is being found joins that load. When a load ends the `on_done`
// callback runs on the worker (no lock of this object held).
//
// Thread-safe. stop() drops the queued loads and wakes every waiter; the
// destructor joins the workers (a load in flight ends with its download:
// the database's stop ends those).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct stock_handle;

// What a load found of one stock on one replay day.
struct stock_day {
  std::string code;          // six digits
  std::uint32_t day = 0;     // date key of the replay day
  bool done = false;         // found (the fields below are meaningful)
  std::uint64_t finds = 0;   // how many finds of it have ended
  bool unavailable = false;  // not listed yet, suspended, or no data files
  bool files_refused = false;  // its data files could not be had
  stock_handle* handle = nullptr;  // when available
};

class stock_loads {
 public:
  static constexpr int load_worker_count = 4;
  // Finds what stock_day holds for `code` on the current replay day (the
  // worker's job); `day` is that day's date key.
  using finder = std::function<void(stock_day* found)>;
  stock_loads(finder find, std::function<void(const stock_day&)> on_done);
  ~stock_loads();
  stock_loads(const stock_loads&) = delete;
  stock_loads& operator=(const stock_loads&) = delete;

  // The entry of `code` on `day` as last found (done false: never found
  // yet). With `anew`, or when it was never found, a find is queued unless
  // one is queued or runs already. A copy.
  stock_day ask(const std::string& code, std::uint32_t day, bool anew);
  // Waits until a find of `code` on `day` ended after the entry `seen`
  // (ask's answer), or `until` passes, or stop(); answers the entry as it
  // then stands.
  stock_day wait(const stock_day& seen, std::chrono::steady_clock::time_point until);
  // The codes being loaded now.
  std::vector<std::string> coming();
  void stop();

 private:
  void work();
  using key = std::pair<std::string, std::uint32_t>;

  finder find_;
  std::function<void(const stock_day&)> on_done_;
  std::mutex lock_;  // guards everything below
  std::condition_variable queued_, found_;
  struct entry {
    stock_day last;
    bool queued = false;  // a find is queued or runs
  };
  std::map<key, entry> known_;
  std::deque<key> waiting_;
  std::vector<std::thread> workers_;
  int idle_ = 0;
  bool stopped_ = false;
};
