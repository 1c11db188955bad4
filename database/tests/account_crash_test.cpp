// A writer killed at random moments never leaves a torn account file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "database/account/account_store.h"
#include "tests/test_support/scratch_dir.h"

extern char** environ;

namespace {

template <typename T>
std::vector<T> read_raw(const std::string& path, bool* whole) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  *whole = f && bytes.size() % sizeof(T) == 0;
  std::vector<T> records(bytes.size() / sizeof(T));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
  return records;
}

// One version's record set: k % 5 + 1 records, all with code k.
template <typename T>
void expect_one_version(const std::vector<T>& records, bool whole) {
  ASSERT_TRUE(whole);
  ASSERT_FALSE(records.empty());
  const std::int32_t k = records[0].code;
  EXPECT_EQ(records.size(), static_cast<std::size_t>(k % 5 + 1));
  for (const T& r : records) EXPECT_EQ(+r.code, k);
}

TEST(account_crash, killed_writers_leave_whole_files_from_before_or_after_a_write) {
  test_support::scratch_dir dir;
  const std::string data = dir.path() + "data/";
  std::filesystem::create_directories(data);
  const std::string writer = test_support::test_bin_dir() + "account_crash_writer";
  std::mt19937 random(20261220);
  std::int64_t last_cash = 0;
  bool settings_written = false;  // once written, the settings file is never missing
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    char* argv[] = {const_cast<char*>(writer.c_str()), const_cast<char*>(data.c_str()), nullptr};
    std::filesystem::remove(data + "ready");
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv, environ), 0);
    // Kill it at a random moment of its work, after it is up (slow starts,
    // as under sanitizers, would otherwise only ever be killed early).
    for (int i = 0; i < 2000 && !std::filesystem::exists(data + "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random)));
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);

    bool whole = false;
    auto settings = read_raw<account_settings>(data + "setting_crash.db", &whole);
    settings_written = settings_written || !settings.empty();
    if (settings_written) {  // a kill may come before the writer's first write
      ASSERT_TRUE(whole);
      ASSERT_EQ(settings.size(), 1u);  // never missing once written, never torn
      EXPECT_GE(+settings[0].cash, 1);
      last_cash = settings[0].cash;
      auto orders = read_raw<order_record>(data + "oders_crash.db", &whole);
      if (!orders.empty() || !whole) expect_one_version(orders, whole);
      auto positions = read_raw<position_record>(data + "stock_crash.db", &whole);
      if (!positions.empty() || !whole) expect_one_version(positions, whole);
    }
  }
  EXPECT_GT(last_cash, 0);
}

}  // namespace
