// read_packed_file of a day's tick file against the SDK's decoder alone
// (LzmaUncompress of the same stream, already in memory, into a buffer made
// once). The difference is what the reader adds: opening and reading the
// file, the header checks, sizing the content list. Both are measured in the
// same run, interleaved in rounds; the best round of each counts.
//
// Prints the MB/s (of unpacked content) of both and the ratio
// read_packed_file time / decoder time; the target is within 1.05.
#include <benchmark/benchmark.h>

#include "bench/best_time_reporter.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/lzma_lib.h"
#include "support/packed_file.h"

namespace {

constexpr int tick_count = 4000;
constexpr std::size_t tick_size = 81;
constexpr int rounds = 3;

void put_le(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// price3: yuan (u16) and cents (u8) of a price in cents.
void put_price(std::uint8_t* p, std::uint32_t cents) {
  put_le(p, cents / 100, 2);
  p[2] = static_cast<std::uint8_t>(cents % 100);
}

// A trading day of one stock as 81-byte tick records: times spread over the
// 14,400 trading seconds, a random-walk trade price in cents, buyer or seller
// initiated, and a five-level book around the price with uneven volumes.
std::vector<std::uint8_t> make_tick_day() {
  std::mt19937 gen(20240517);
  std::vector<std::uint8_t> day(tick_count * tick_size, 0);
  std::uint32_t price = 1534;  // 15.34 yuan
  for (int t = 0; t < tick_count; ++t) {
    std::uint8_t* r = day.data() + t * tick_size;
    int step = static_cast<int>(gen() % 7);
    if (step == 0 && price > 100) --price;
    if (step == 6) ++price;
    bool buyer = (gen() & 1) != 0;
    put_le(r, static_cast<std::uint32_t>(t) * 14400 / tick_count, 2);
    put_price(r + 2, price);
    std::uint32_t lots = 1 + gen() % 60;
    if (gen() % 20 == 0) lots *= 25;
    put_le(r + 6, lots * 100, 4);
    r[10] = buyer ? 'B' : 'S';
    for (int i = 0; i < 5; ++i) {
      put_price(r + 11 + 7 * i, price + 1 + static_cast<std::uint32_t>(i));
      put_le(r + 14 + 7 * i, (1 + gen() % 400) * 100, 4);
      put_price(r + 46 + 7 * i, price - static_cast<std::uint32_t>(i));
      put_le(r + 49 + 7 * i, (1 + gen() % 400) * 100, 4);
    }
  }
  return day;
}

struct fixture {
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> packed;
  std::string path;
};

fixture& data() {
  static fixture f = [] {
    fixture x;
    x.content = make_tick_day();
    if (!pack_content(x.content.data(), x.content.size(), windows_file_time_now(), &x.packed)) {
      std::fprintf(stderr, "packing the tick file failed\n");
      std::abort();
    }
    x.path = platform::temp_dir() + "bench_fenbi.db";
    FILE* out = std::fopen(x.path.c_str(), "wb");
    if (out == nullptr || std::fwrite(x.packed.data(), 1, x.packed.size(), out) != x.packed.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "writing %s failed\n", x.path.c_str());
      std::abort();
    }
    return x;
  }();
  return f;
}

void bm_read_packed_file(benchmark::State& state) {
  fixture& f = data();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (!read_packed_file(f.path, &out) || out.size() != f.content.size()) {
      state.SkipWithError("read_packed_file failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != f.content) state.SkipWithError("content differs");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.content.size()));
}

void bm_lzma_uncompress(benchmark::State& state) {
  fixture& f = data();
  std::vector<std::uint8_t> out(f.content.size());
  const std::uint8_t* props = f.packed.data() + 14;
  const std::uint8_t* stream = f.packed.data() + packed_header_size;
  const std::size_t stream_size = f.packed.size() - packed_header_size;
  for (auto _ : state) {
    std::size_t dest_len = out.size();
    std::size_t src_len = stream_size;
    if (LzmaUncompress(out.data(), &dest_len, stream, &src_len, props, lzma_props_size) != 0 ||
        dest_len != out.size()) {
      state.SkipWithError("LzmaUncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != f.content) state.SkipWithError("content differs");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.content.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (int r = 0; r < rounds; ++r) {
    std::string round = "/round:" + std::to_string(r + 1);
    benchmark::RegisterBenchmark(("lzma_uncompress" + round).c_str(), bm_lzma_uncompress)->MinTime(0.15);
    benchmark::RegisterBenchmark(("read_packed_file" + round).c_str(), bm_read_packed_file)->MinTime(0.15);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fixture& f = data();
  std::printf("tick file: %d records of %zu bytes, %zu bytes unpacked, %zu bytes packed\n", tick_count, tick_size,
              f.content.size(), f.packed.size());
  best_time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto decoder = reporter.best.find("lzma_uncompress");
  auto reader = reporter.best.find("read_packed_file");
  if (decoder == reporter.best.end() || reader == reporter.best.end()) {
    std::printf("ratio not available (a benchmark was filtered out or failed)\n");
    return 1;
  }
  const double mb = static_cast<double>(f.content.size()) / 1e6;
  std::printf("decoder alone:     %8.1f MB/s\n", mb / decoder->second);
  std::printf("read_packed_file:  %8.1f MB/s\n", mb / reader->second);
  const double ratio = reader->second / decoder->second;
  std::printf("ratio read_packed_file / decoder: %.3f (target <= 1.05) %s\n", ratio,
              ratio <= 1.05 ? "ok" : "ABOVE TARGET");
  return 0;
}
