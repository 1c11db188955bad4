// Lookups without a stock from several threads at once share the one
// module-wide daily file: each answer must come from the file it asked for,
// whichever file the cache held when the thread got the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/data_file_path.h"
#include "support/packed_file.h"
#include "tests/test_support/scratch_dir.h"

namespace {

// Writes one packed year of 120 records in date order: days 1, 4, 7 up to 28 of each month, ten a
// month. The volume holds a tag that tells which file a record came from, and the close holds
// month and day, so an answer shows both its file and its date.
void put_year(const market_data_access& access, const char* code, unsigned year, std::int64_t tag) {
  std::vector<daily_record> records;
  for (unsigned m = 1; m <= 12; ++m)
    for (unsigned d = 1; d <= 28; d += 3) {
      daily_record r{};
      r.date = day_date::make(year, m, d);
      r.bar.volume = tag;
      r.bar.close = price3::make(m, d);
      records.push_back(r);
    }
  std::vector<std::uint8_t> packed;
  ASSERT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(records.data()), records.size() * sizeof(daily_record),
                           1, &packed));
  std::string local;
  data_file_path(date_stamp::make(year, 1, 1), code, data_kind::day, access.market, &local, nullptr);
  std::ofstream(local, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                               std::streamsize(packed.size()));
}

TEST(daily_cache_concurrency, threads_alternating_between_files_get_their_own_answers) {
  test_support::scratch_dir program;
  // Set before the files are written and before any thread starts, since changing the environment
  // while other threads read it is not safe.
  setenv("TARSEL_PROGRAM_DIR", program.path().c_str(), 1);
  market_data_access access;
  access.market = [](int code) { return code == 600000 ? 2 : 1; };
  access.fetch = [](const std::string& local, const std::string&) {
    return std::ifstream(local).good();  // the local tree only
  };
  put_year(access, "600000", 2010, 600000);
  put_year(access, "000001", 2010, 1);
  // Only 600000 gets a 2011 file, so the threads below ask for 2011 with that code alone.
  put_year(access, "600000", 2011, 2011);

  shared_daily_cache cache;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const char* codes[] = {"600000", "000001"};
      for (int i = 0; i < 200; ++i) {
        // Threads with even and odd numbers start on opposite codes, and each switches on every
        // turn, so the single cached file keeps being replaced.
        const char* code = codes[(i + t) % 2];
        const unsigned year = (i % 5 == 0 && code[0] == '6') ? 2011 : 2010;
        // These always hit a stored date. For i = 13 they give 10 February, whose index is 1 * 10
        // + 9 / 3 = 13.
        const unsigned m = unsigned(1 + i % 12), d = unsigned(1 + (i % 10) * 3);
        bar_record bar{};
        // No lookup gives -7, so an index that was not written counts as wrong.
        int index = -7;
        const bool found = read_daily_bar(access, date_stamp::make(year, m, d), code, &bar, nullptr, &index, false,
                                          cache);
        const std::int64_t tag = year == 2011 ? 2011 : code[0] == '6' ? 600000 : 1;
        if (!found || bar.volume != tag || !(bar.close == price3::make(m, d)) || index != int((m - 1) * 10 + (d - 1) / 3))
          ++wrong;
        // A date between two records: not found, index of the later one.
        const int later = int((m - 1) * 10 + (d - 1) / 3 + 1);
        if (read_daily_bar(access, date_stamp::make(year, m, d + 1), code, &bar, nullptr, &index, false, cache) ||
            index != (later < 120 ? later : -1))
          ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  unsetenv("TARSEL_PROGRAM_DIR");
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
