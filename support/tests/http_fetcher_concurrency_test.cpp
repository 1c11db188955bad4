// Several threads fetching at once: the fetcher shares no state between
// calls (beyond libcurl's one-time set-up, which the first calls race for).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/http_fetcher.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 6;

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // Without the i / 7 term the bytes would repeat every 256 positions, and a range read 256 bytes
  // too far along would still compare equal.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 29 + i / 7) & 0xff);
  return s;
}

TEST(http_fetcher_concurrency, threads_fetch_ranges_and_files_at_once) {
  // The environment is changed only while no fetching thread runs: here before they start, and
  // again after the joins. libcurl reads these proxy variables, and a proxy would take the
  // loopback requests away from the server.
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  test_support::scratch_dir program;
  program.write("general.cfg", "[install]\nhttp_timeout=5\n");
  setenv("TARSEL_PROGRAM_DIR", program.path().c_str(), 1);
  test_support::scratch_dir out;
  test_support::http_test_server server;
  ASSERT_TRUE(server.ok());
  const std::string body = pattern(64 * 1024 + 5);
  server.put("/d.bin", body);

  std::atomic<int> good_ranges{0}, good_files{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();  // the first calls race for libcurl's set-up
      for (int round = 0; round < kRounds; ++round) {
        // Threads ask for different ranges, all well inside the 65,541-byte body: the furthest is
        // t = 7, round = 5, which starts at 7,485 and takes 54 bytes. No range is cut short by the
        // server.
        const std::int32_t from = t * 1000 + round * 97;
        const std::int32_t count = 19 + t * round;
        std::vector<std::uint8_t> list;
        if (http_get_range(server.url("d.bin"), &list, from, count) &&
            std::string(list.begin(), list.end()) == body.substr(from, count))
          ++good_ranges;
        // Every thread replaces the same file: each rename puts a whole body there.
        if (http_get_to_file(server.url("d.bin"), out / "d.bin")) ++good_files;
      }
    });
  }
  for (auto& th : threads) th.join();
  unsetenv("TARSEL_PROGRAM_DIR");

  EXPECT_EQ(good_ranges.load(), kThreads * kRounds);
  EXPECT_EQ(good_files.load(), kThreads * kRounds);
  EXPECT_EQ(out.read("d.bin"), body);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "no temporary file is left";
  // One range and one file per round make 2 * 8 * 6 = 96 requests, so a hidden retry would fail
  // here even though the bodies matched.
  EXPECT_EQ(server.request_count(), static_cast<std::size_t>(2 * kThreads * kRounds));
}

}  // namespace
