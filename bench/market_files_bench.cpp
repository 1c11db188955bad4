// Loading market data files: decoding must be a small part of it.
//
// 1. decode_ticks of a day of 4,000 ticks against unpacking the same tick
//    file (unpack_content from memory). Target: decode / unpack <= 0.3.
// 2. read_daily_bar without a stock for every trading day of one year in
//    order, against reading that year's daily file once. The lookups keep one
//    file cached, so they should cost about one read plus the searches.
// Both pairs run interleaved in rounds; the best round of each counts. The
// ratios are printed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "database/market_data/daily_bar_lookup.h"
#include "database/daily_record.h"
#include "database/market_data/data_file_path.h"
#include "database/market_data/tick_decoder.h"
#include "platform/files.h"
#include "support/packed_file.h"

namespace {

void put(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A day of ticks in the file's own form: realistic widths (two bytes of yuan,
// one of cents, four of volume, one direction byte, three-byte book prices in
// cents and four-byte book volumes), a random walk in cents.
std::vector<std::uint8_t> tick_file_content() {
  std::vector<std::uint8_t> c = {0x99, 0xFF, 2, 1, 4, 1};
  for (int i = 0; i < 10; ++i) c.push_back(3);
  for (int i = 0; i < 10; ++i) c.push_back(4);
  std::mt19937 gen(7);
  std::uint32_t price = 1534;
  for (int t = 0; t < 4000; ++t) {
    int step = int(gen() % 7);
    if (step == 0 && price > 100) --price;
    if (step == 6) ++price;
    put(c, std::uint32_t(t) * 14400 / 4000, 2);
    put(c, price / 100, 2);
    put(c, price % 100, 1);
    put(c, (1 + gen() % 60) * 100, 4);
    c.push_back((gen() & 1) ? 'B' : 'S');
    for (int i = 0; i < 5; ++i) put(c, price + 1 + std::uint32_t(i), 3);
    for (int i = 0; i < 5; ++i) put(c, price - 1 - std::uint32_t(i), 3);
    for (int i = 0; i < 10; ++i) put(c, (1 + gen() % 400) * 100, 4);
  }
  return c;
}

template <typename F>
double best_seconds(int rounds, int repeat, F&& body) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeat;
    best = std::min(best, s);
  }
  return best;
}

void report_decode_ratio() {
  const std::vector<std::uint8_t> content = tick_file_content();
  std::vector<std::uint8_t> packed;
  pack_content(content.data(), content.size(), windows_file_time_now(), &packed);
  std::vector<std::uint8_t> unpacked;
  std::vector<tick_record> ticks;
  double unpack = 1e9, decode = 1e9;
  for (int round = 0; round < 3; ++round) {
    unpack = std::min(unpack, best_seconds(1, 20, [&] {
                        unpacked.clear();
                        unpack_content(packed.data(), packed.size(), &unpacked);
                        benchmark::DoNotOptimize(unpacked.data());
                      }));
    decode = std::min(decode, best_seconds(1, 20, [&] {
                        ticks.clear();
                        decode_ticks(content, &ticks);
                        benchmark::DoNotOptimize(ticks.data());
                      }));
  }
  std::printf("decode_ticks of %zu ticks: %.1f us, unpacking the file: %.1f us, ratio decode/unpack %.3f (target <= 0.3)\n",
              ticks.size(), decode * 1e6, unpack * 1e6, decode / unpack);
}

void report_daily_lookup_ratio() {
  // A program directory of its own with the year's daily file, offline.
  const std::string dir = platform::temp_dir() + "bench_program/";
  std::filesystem::create_directories(dir + "data");
  setenv("TARSEL_PROGRAM_DIR", dir.c_str(), 1);
  std::FILE* marker = std::fopen((dir + "data_local.txt").c_str(), "w");
  if (marker) std::fclose(marker);

  std::vector<daily_record> year;
  std::vector<date_stamp> days;
  for (unsigned month = 1; month <= 12; ++month)
    for (unsigned day = 1; day <= 28; ++day) {
      if ((month * 31 + day) % 7 < 2) continue;  // about five trading days a week
      daily_record r{};
      r.date = day_date::make(2008, month, day);
      r.bar.close = price3{10, static_cast<std::uint8_t>(day)};
      year.push_back(r);
      days.push_back(date_stamp::make(2008, month, day));
    }
  market_data_access access;
  access.market = [](int) { return 2; };
  access.fetch = [](const std::string& local, const std::string&) { return platform::file_exists(local); };
  std::string local, relative;
  data_file_path(date_stamp::make(2008, 1, 1), "600000", data_kind::day, access.market, &local, &relative);
  std::vector<std::uint8_t> packed;
  pack_content(reinterpret_cast<const std::uint8_t*>(year.data()), year.size() * sizeof(daily_record),
               windows_file_time_now(), &packed);
  if (std::FILE* f = std::fopen(local.c_str(), "wb")) {
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::fclose(f);
  }

  std::vector<std::uint8_t> content;
  double once = best_seconds(3, 20, [&] {
    content.clear();
    read_packed_file(local, &content);
    benchmark::DoNotOptimize(content.data());
  });
  shared_daily_cache cache;  // fresh, so the year's walk starts with one read
  double walk = best_seconds(3, 20, [&] {
    cache.loaded = false;
    cache.records.clear();
    cache.path.clear();
    for (const date_stamp& d : days) {
      bar_record bar;
      int index = 0;
      benchmark::DoNotOptimize(read_daily_bar(access, d, "600000", &bar, nullptr, &index, false, cache));
    }
  });
  // Reading the file for every day would give a ratio near 1.
  std::printf("read_daily_bar for %zu days of one year: %.1f us, one read of the year's file: %.1f us, "
              "ratio walk / (days x one read) %.3f (the file is read once: far below 1)\n",
              days.size(), walk * 1e6, once * 1e6, walk / (once * double(days.size())));
}

void BM_market_files(benchmark::State& state) {
  for (auto _ : state) {
    report_decode_ratio();
    report_daily_lookup_ratio();
  }
}
BENCHMARK(BM_market_files)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
