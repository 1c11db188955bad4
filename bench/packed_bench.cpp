// read_packed_file of small tick files from the page cache against the least
// any reader must do: one pread of the file into a buffer allocated once,
// then LzmaUncompress into an output buffer allocated once. The difference
// is what the reader adds: opening, sizing and closing the file, the header
// checks, sizing the content list. Both run in the same process on the same
// files, interleaved in rounds; the best round of each counts.
//
// The tick files are made as the sample market makes them (a day of one
// stock from the generator, encoded by the tick file encoder, packed with
// LzmaLib's defaults): a quiet day of about 4 KB of ticks and a busy day at
// full density of about 300 KB. Prints MB/s of unpacked content and the
// ratio reader / baseline per file.
//
// The figure with a target (within 1.05) puts the baseline's open and
// close of the file inside its loop: any reader handed a path pays them
// (about 2-3 us a file on a virtual machine). The pread-only ratio is
// printed for information: on a 4 KB file the open and close are most of
// what it measures.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "platform/files.h"
#include "support/lzma_lib.h"
#include "support/packed_file.h"
#include "tools/market/day_ticks.h"
#include "tools/market/sample_random.h"
#include "tools/market/tick_file_encoder.h"

namespace {

constexpr int rounds = 7;  // many short rounds: the best of them is steady on a busy machine
constexpr double target = 1.05;

struct tick_file {
  const char* kind;           // "4k" or "300k"
  std::size_t wanted;         // unpacked bytes aimed at
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> packed;
  std::size_t ticks = 0;
  std::string path;
};

// One day of one stock whose encoded ticks come to at least `wanted`
// bytes (the fewest trades per day that do so, for a fixed seed).
std::vector<std::uint8_t> tick_day_of_size(std::size_t wanted, std::size_t* ticks) {
  auto day = [](int ticks_per_day) {
    sample_random random(20100104, 600036);
    day_shape shape;
    shape.reference_cents = 1534;
    shape.volatility = 0.02;
    shape.activity = 1.0;
    shape.ticks_per_day = ticks_per_day;
    return make_day_ticks(random, shape);
  };
  int low = 20, high = max_ticks_per_day * 2;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (encode_tick_file(day(mid)).size() >= wanted)
      high = mid;
    else
      low = mid + 1;
  }
  const std::vector<tick_record> t = day(low);
  *ticks = t.size();
  return encode_tick_file(t);
}

std::vector<tick_file>& files() {
  static std::vector<tick_file> all = [] {
    std::vector<tick_file> v;
    v.push_back({"4k", 4096, {}, {}, 0, {}});
    v.push_back({"300k", 300 * 1024, {}, {}, 0, {}});
    for (tick_file& f : v) {
      f.content = tick_day_of_size(f.wanted, &f.ticks);
      if (!pack_content(f.content.data(), f.content.size(), windows_file_time_now(), &f.packed)) {
        std::fprintf(stderr, "packing the %s tick file failed\n", f.kind);
        std::abort();
      }
      f.path = platform::temp_dir() + "bench_fenbi_" + f.kind + ".dbz";
      FILE* out = std::fopen(f.path.c_str(), "wb");
      if (out == nullptr || std::fwrite(f.packed.data(), 1, f.packed.size(), out) != f.packed.size() ||
          std::fclose(out) != 0) {
        std::fprintf(stderr, "writing %s failed\n", f.path.c_str());
        std::abort();
      }
    }
    return v;
  }();
  return all;
}

void bm_read_packed_file(benchmark::State& state, const tick_file* f) {
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (!read_packed_file(f->path, &out) || out.size() != f->content.size()) {
      state.SkipWithError("read_packed_file failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != f->content) state.SkipWithError("content differs");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f->content.size()));
}

// The baselines' decoder: the packed file's stream straight into `out`,
// sized for the whole content beforehand.
bool decode_whole(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>* out) {
  std::size_t dest_len = out->size();
  std::size_t src_len = file.size() - packed_header_size;
  return LzmaUncompress(out->data(), &dest_len, file.data() + packed_header_size, &src_len, file.data() + 14,
                        lzma_props_size) == 0 &&
         dest_len == out->size();
}

void bm_pread_and_decode(benchmark::State& state, const tick_file* f) {
  const int fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the tick file");
    return;
  }
  std::vector<std::uint8_t> file(f->packed.size());
  std::vector<std::uint8_t> out(f->content.size());
  for (auto _ : state) {
    if (::pread(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) {
      state.SkipWithError("pread failed");
      break;
    }
    if (!decode_whole(file, &out)) {
      state.SkipWithError("LzmaUncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ::close(fd);
  if (out != f->content) state.SkipWithError("content differs");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f->content.size()));
}

// The baseline with the file opened and closed each time.
void bm_open_pread_and_decode(benchmark::State& state, const tick_file* f) {
  std::vector<std::uint8_t> file(f->packed.size());
  std::vector<std::uint8_t> out(f->content.size());
  for (auto _ : state) {
    const int fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read_whole = fd >= 0 && ::pread(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size());
    if (fd >= 0) ::close(fd);
    if (!read_whole) {
      state.SkipWithError("open or pread failed");
      break;
    }
    if (!decode_whole(file, &out)) {
      state.SkipWithError("LzmaUncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != f->content) state.SkipWithError("content differs");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f->content.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<tick_file>& all = files();
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "/round:" + std::to_string(r + 1);
    for (const tick_file& f : all) {
      const std::string kind = f.kind;
      benchmark::RegisterBenchmark(("baseline_" + kind + round).c_str(), bm_pread_and_decode, &f)->MinTime(0.1);
      benchmark::RegisterBenchmark(("read_packed_file_" + kind + round).c_str(), bm_read_packed_file, &f)
          ->MinTime(0.1);
      benchmark::RegisterBenchmark(("opened_baseline_" + kind + round).c_str(), bm_open_pread_and_decode, &f)
          ->MinTime(0.1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const tick_file& f : all)
    std::printf("%s tick file: %zu ticks, %zu bytes unpacked, %zu bytes packed\n", f.kind, f.ticks,
                f.content.size(), f.packed.size());
  best_time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  int missing = 0;
  for (const tick_file& f : all) {
    const std::string kind = f.kind;
    auto baseline = reporter.best.find("baseline_" + kind);
    auto reader = reporter.best.find("read_packed_file_" + kind);
    if (baseline == reporter.best.end() || reader == reporter.best.end()) {
      std::printf("%s: ratio not available (a benchmark was filtered out or failed)\n", f.kind);
      ++missing;
      continue;
    }
    const double mb = static_cast<double>(f.content.size()) / 1e6;
    const double ratio = reader->second / baseline->second;
    std::printf("%-4s pread + decoder: %8.1f MB/s  read_packed_file: %8.1f MB/s  (%.2f us over the baseline)\n",
                f.kind, mb / baseline->second, mb / reader->second, (reader->second - baseline->second) * 1e6);
    std::printf("  for information: read_packed_file / pread and decoder alone (%s): %.3f\n", f.kind, ratio);
    auto opened = reporter.best.find("opened_baseline_" + kind);
    if (opened == reporter.best.end()) {
      std::printf("%s: ratio with open and close not available\n", f.kind);
      ++missing;
      continue;
    }
    const double with_open = reader->second / opened->second;
    std::printf("ratio read_packed_file / baseline with open and close (%s): %.3f (target <= %.2f) %s\n", f.kind,
                with_open, target, with_open <= target ? "ok" : "ABOVE TARGET");
  }
  for (const tick_file& f : all) std::remove(f.path.c_str());
  return missing == 0 ? 0 : 1;
}
