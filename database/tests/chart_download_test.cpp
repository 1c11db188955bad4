// A chart request whose files are not at hand fetches them with stocks_lock
// free: while the data server holds back an earlier day's tick file that
// the one-minute chart of two days needs, another thread takes stocks_lock
// (a quote, say, goes on), and the chart then answers with that day's bars.
// Against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/module_state.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_scenario.h"
#include "platform/files.h"
#include "platform/sleep.h"
#include "support/data_server_groups.h"
#include "tests/http_server.h"

namespace {

using namespace stock_scenario;

// Waits (at most 10 s) until `done` holds.
template <typename predicate>
bool eventually(predicate done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    platform::sleep_ms(10);
  }
  return done();
}

TEST(chart_download, a_chart_fetches_what_it_lacks_with_stocks_lock_free) {
  stock_world world;
  write(world);
  // Online: the server holds the program's own data tree, and the earlier
  // day's tick file only in memory (the local copy is gone).
  std::filesystem::remove(std::filesystem::path(world.dir()) / "data_local.txt");
  test_support::http_test_server server(world.dir());
  ASSERT_TRUE(server.ok());
  const std::string earlier = world.files.path(0, "000001", day_date::make(2009, 3, 3));
  std::string bytes;
  ASSERT_TRUE(platform::read_whole_file(earlier, &bytes));
  const std::string served = "/" + earlier.substr(world.dir().size());
  server.put(served, bytes);
  std::filesystem::remove(earlier);
  server.inject(served, test_support::http_fault::stall_before_headers, 1);
  set_data_server_groups({server.url("")}, {});

  stock_handle* handle = stock_ops::get_stock_handle("000001");
  stock_ops::load_stock(handle);
  ASSERT_NE(handle->data.load(), nullptr);

  std::atomic<bool> charted{false};
  int count = 0;
  std::thread chart([&] {
    chart_info info{};
    chart_bar* bars = stock_ops::get_chart_bars(handle, PERIOD_1_MINUTE,
                                                date_stamp::make(2009, 3, 4, 10, 0, 0), 1, &info);
    if (bars) count = info.count;
    std::free(bars);
    charted = true;
  });
  ASSERT_TRUE(eventually([&] { return server.stalled_count() == 1; }));
  // The file is held: stocks_lock is free meanwhile.
  bool free = false;
  ASSERT_TRUE(eventually([&] {
    free = the_module().stocks_lock.try_lock();
    if (free) the_module().stocks_lock.unlock();
    return free;
  }));
  EXPECT_FALSE(charted.load()) << "the chart answered without the held file";
  server.release_stalls();
  chart.join();
  EXPECT_TRUE(std::filesystem::exists(earlier));
  EXPECT_GT(count, 240) << "the earlier day's one-minute bars are in the chart";
}

}  // namespace
