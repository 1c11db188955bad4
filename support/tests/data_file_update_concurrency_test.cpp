// Data file update from several threads at once, against the loopback test
// server: downloads are serialised by fetch_lock, and the check memory and
// the server groups stand concurrent use (these tests also run under
// ThreadSanitizer).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/sleep.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "support/download_workers.h"
#include "support/packed_file.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::http_fault;
using test_support::http_test_server;
using test_support::scratch_dir;

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void. The bytes go back in
// a std::string so they can be written to and compared with files directly.
std::string packed(std::uint64_t packed_time, const std::string& content) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), packed_time, &out));
  return std::string(out.begin(), out.end());
}

class concurrent_update : public testing::Test {
 protected:
  void SetUp() override { setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1); }
  void TearDown() override {
    // The groups are module-wide. Left in place, they would point later tests at a server that has
    // already been destroyed.
    set_data_server_groups({}, {});
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  scratch_dir program_;
  scratch_dir local_;
  scratch_dir served_;
};

// Waits (at most 10 s) until `done` holds.
template <typename predicate>
bool eventually(predicate done) {
  // 1000 rounds of 10 ms make up the 10 s. The condition is tested before each sleep, so a true
  // one returns at once.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    platform::sleep_ms(10);
  }
  // One more look after the last sleep, in case the condition became true during it.
  return done();
}

// A file whose download hangs holds up no other file; a second fetch of
// the same file waits for the first and finds it current.
TEST_F(concurrent_update, a_slow_file_holds_up_only_itself) {
  http_test_server server(served_.path());
  ASSERT_TRUE(server.ok());
  served_.write("slow.db", packed(100, "slow"));
  served_.write("quick.db", packed(100, "quick"));
  server.inject("/slow.db", http_fault::stall_before_headers, 1);
  set_data_server_groups({server.url("")}, {});

  bool slow_result = false, again_result = false;
  std::thread slow([&] { slow_result = fetch_data_file(local_ / "slow.db", "slow.db"); });
  ASSERT_TRUE(eventually([&] { return server.request_count("/slow.db") == 1; }));
  std::thread again([&] { again_result = fetch_data_file(local_ / "slow.db", "slow.db"); });
  // While the first download hangs, another file comes in whole.
  EXPECT_TRUE(fetch_data_file(local_ / "quick.db", "quick.db"));
  EXPECT_EQ(local_.read("quick.db"), packed(100, "quick"));
  EXPECT_EQ(server.request_count("/slow.db"), 1u) << "the second fetch of the hanging file waits";
  server.release_stalls();
  slow.join();
  again.join();
  // Once the stall ends the file is there for the fetch that waited.
  (void)slow_result;
  EXPECT_TRUE(again_result);
  EXPECT_EQ(local_.read("slow.db"), packed(100, "slow"));
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, "/slow.db");
}

// At most four files move at once, however many threads ask: the fifth
// waits for a worker, and goes once one is free.
TEST_F(concurrent_update, at_most_four_files_move_at_once) {
  http_test_server server(served_.path());
  ASSERT_TRUE(server.ok());
  constexpr int files = download_worker_count + 1;
  for (int i = 0; i < files; ++i) {
    served_.write("f" + std::to_string(i) + ".db", packed(100, "file " + std::to_string(i)));
    server.inject("/f" + std::to_string(i) + ".db", http_fault::stall_before_headers, 1);
  }
  set_data_server_groups({server.url("")}, {});
  std::vector<std::thread> askers;
  std::atomic<int> fetched{0};
  for (int i = 0; i < files; ++i)
    askers.emplace_back([&, i] {
      const std::string name = "f" + std::to_string(i) + ".db";
      if (fetch_data_file(local_ / name, name)) ++fetched;
    });
  ASSERT_TRUE(eventually([&] { return server.stalled_count() == std::size_t(download_worker_count); }));
  EXPECT_TRUE(eventually([&] { return downloads_pending() == files; }));
  EXPECT_EQ(server.request_count(), std::size_t(download_worker_count)) << "the fifth file waits for a worker";
  EXPECT_EQ(downloads_in_flight().size(), std::size_t(download_worker_count));
  // Let go: the four stalled requests end (failed, no body) and are asked
  // again; the fifth file's first request stalls in its turn.
  server.release_stalls();
  ASSERT_TRUE(eventually([&] { return server.request_count("/f" + std::to_string(files - 1) + ".db") >= 1; }));
  server.release_stalls();
  for (auto& t : askers) t.join();
  EXPECT_GE(server.request_count(), std::size_t(files));
}

// A probe whose server copy answers slowly holds up no other file's probe
// (the check memory's lock is not held across a request).
TEST_F(concurrent_update, a_slow_probe_holds_up_no_other_probe) {
  http_test_server server(served_.path());
  ASSERT_TRUE(server.ok());
  for (const char* name : {"slow.db", "quick.db"}) {
    local_.write(name, packed(100, "local"));
    served_.write(name, packed(200, "newer"));
  }
  server.inject("/slow.db", http_fault::stall_before_headers, 1);
  set_data_server_groups({server.url("")}, {});
  std::atomic<bool> slow_done{false};
  std::thread slow([&] {
    fetch_data_file(local_ / "slow.db", "slow.db");
    slow_done = true;
  });
  ASSERT_TRUE(eventually([&] { return server.stalled_count() == 1; }));
  EXPECT_TRUE(fetch_data_file(local_ / "quick.db", "quick.db"));
  EXPECT_EQ(local_.read("quick.db"), packed(200, "newer"));
  EXPECT_FALSE(slow_done.load()) << "the quick file waited for the slow probe";
  server.release_stalls();
  slow.join();
}

TEST_F(concurrent_update, many_threads_share_the_check_memory_and_the_groups) {
  http_test_server server(served_.path());
  ASSERT_TRUE(server.ok());
  constexpr int threads = 4;
  for (int i = 0; i < threads; ++i) {
    const std::string name = "shared_" + std::to_string(i) + ".db";
    local_.write(name, packed(100, "local"));
    // Odd files are newer on the server (200 against 100) and must be replaced. Even ones have
    // equal times and must stay as they are.
    served_.write(name, packed(i % 2 ? 200 : 100, "server " + std::to_string(i)));
  }
  set_data_server_groups({server.url("")}, {});

  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int i = 0; i < threads; ++i) {
    // i is captured by value, because the loop goes on changing it while the workers run.
    workers.emplace_back([&, i] {
      const std::string name = "shared_" + std::to_string(i) + ".db";
      for (int round = 0; round < 3; ++round) {
        // Half the threads go through fetch_lock, half straight to one server.
        bool ok = i % 2 ? fetch_data_file(local_ / name, name) : fetch_from_server(server.url(name), local_ / name);
        if (!ok) ++failures;
      }
    });
  }
  std::thread regrouping([&] {
    for (int round = 0; round < 50; ++round) {
      set_data_server_groups({server.url("")}, {});
      // Each replacement installs one host again, so a reader that saw a half-replaced group would
      // count something other than 1.
      if (wt_hosts().size() != 1) ++failures;
    }
  });
  for (auto& w : workers) w.join();
  regrouping.join();
  // Covers 4 x 3 fetches and 50 group reads. The counter is atomic because five threads may add to
  // it.
  EXPECT_EQ(failures, 0);
  for (int i = 0; i < threads; ++i) {
    const std::string name = "shared_" + std::to_string(i) + ".db";
    EXPECT_EQ(local_.read(name), i % 2 ? packed(200, "server " + std::to_string(i)) : packed(100, "local"));
  }
}

}  // namespace
