// tarsel_market: writes a sample market (calendar, stock lists, ticks,
// five-minute and daily bars, corporate actions, share capital, listing
// dates) as a data server's tree, deterministic for a seed.
//
//   tarsel_market --out DIR [--size tiny|small|large] [--seed N]
//                 [--stocks N] [--indexes N] [--days N] [--start YYYY-MM-DD]
//                 [--ticks N] [--jobs N] [--stamp now|FILETIME] [--quiet]
//   tarsel_market --help
//
//   tiny   3 stocks x 10 days (tests)     small  20 x 60   (both at full
//          density: 3,200 trades per stock and day on average)
//   large  300 stocks x 250 days at 100 trades per stock and day
//
// Options apply in order: a --size after --ticks sets the trades again.
// --stamp sets the packing time of every file: by default 18:00 (Beijing)
// of the last trading day, so a seed fixes every byte; "now" stamps the
// current time, which makes clients holding an older copy download again.
// A progress bar goes to standard error, the summary to standard output.
// Exit status: 0 done, 1 failure, 2 wrong usage.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/packed_file.h"
#include "tools/market/market_generator.h"
#include "tools/market/market_plan.h"

namespace {

constexpr int min_ticks_option = 20;
constexpr int max_ticks_option = 4800;

constexpr const char* usage_text =
    "usage: tarsel_market --out DIR [--size tiny|small|large] [--seed N] [--stocks N] [--indexes N]\n"
    "                     [--days N] [--start YYYY-MM-DD] [--ticks N] [--jobs N]\n"
    "                     [--stamp now|FILETIME] [--quiet]\n"
    "       tarsel_market --help\n";

int usage() {
  std::fputs(usage_text, stderr);
  return 2;
}

int help() {
  std::fputs(usage_text, stdout);
  std::printf(
      "\n"
      "Writes a sample market (calendar, stock lists, ticks, five-minute and daily bars,\n"
      "corporate actions, share capital, listing dates) as a data server's tree under DIR.\n"
      "\n"
      "  --size tiny    3 stocks x 10 trading days, full density\n"
      "  --size small   20 stocks x 60 trading days, full density\n"
      "  --size large   300 stocks x 250 trading days at a lower density of %d trades per\n"
      "                 stock and day (full density would take many gigabytes)\n"
      "  --ticks N      average trades per stock and day, %d to %d; full density is %d:\n"
      "                 an active stock trades about 4,800 times a day in snapshots about\n"
      "                 3 seconds apart, many of them sharing a second, quiet stocks fewer\n"
      "  --stocks N, --indexes N (0-3), --days N, --start YYYY-MM-DD   the market's extent\n"
      "  --seed N       the market's random seed: one seed gives the same bytes\n"
      "  --stamp now|FILETIME   packing time of every file (default 18:00 Beijing of the\n"
      "                 last trading day)\n"
      "  --jobs N       worker threads; --quiet  no progress bar\n"
      "\n"
      "Options apply in order: a --size after --ticks sets the trades again.\n",
      large_ticks_per_day, min_ticks_option, max_ticks_option, full_density_ticks_per_day);
  return 0;
}

bool parse_number(const char* text, long long low, long long high, long long* value) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

bool parse_date(const std::string& text, day_date* out) {
  unsigned y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 1990 || y > 2100 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  *out = day_date::make(y, m, d);
  return true;
}

void draw_progress(int done, int total) {
  const int width = 40;
  const int filled = total == 0 ? width : done * width / total;
  std::fprintf(stderr, "\r[%.*s%*s] %d/%d codes", filled, "########################################",
               width - filled, "", done, total);
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  market_options options;
  std::string out;
  std::string stamp;
  bool quiet = false;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") return help();
    if (a == "--quiet") {
      quiet = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    long long n = 0;
    if (a == "--out") {
      out = v;
    } else if (a == "--size") {
      if (!market_size_preset(v, &options)) return usage();
    } else if (a == "--seed" && parse_number(v, 0, INT64_MAX, &n)) {
      options.seed = static_cast<std::uint64_t>(n);
    } else if (a == "--stocks" && parse_number(v, 1, 4000, &n)) {
      options.stocks = static_cast<int>(n);
    } else if (a == "--indexes" && parse_number(v, 0, 3, &n)) {
      options.indexes = static_cast<int>(n);
    } else if (a == "--days" && parse_number(v, 1, 5000, &n)) {
      options.days = static_cast<int>(n);
    } else if (a == "--ticks" && parse_number(v, min_ticks_option, max_ticks_option, &n)) {
      options.ticks_per_day = static_cast<int>(n);
    } else if (a == "--jobs" && parse_number(v, 1, 64, &n)) {
      jobs = static_cast<int>(n);
    } else if (a == "--start") {
      if (!parse_date(v, &options.start)) return usage();
    } else if (a == "--stamp") {
      stamp = v;
    } else {
      return usage();
    }
  }
  if (out.empty()) return usage();

  std::error_code error_code;
  std::filesystem::create_directories(out, error_code);
  std::string root = std::filesystem::absolute(out, error_code).lexically_normal().string();
  if (root.empty() || error_code) {
    std::fprintf(stderr, "tarsel_market: cannot use %s\n", out.c_str());
    return 1;
  }
  if (root.back() != '/') root += '/';
  // The clients' path builder works under the program directory: make it
  // the output root (nothing else in this process reads it).
  setenv("TARSEL_PROGRAM_DIR", root.c_str(), 1);

  const market_plan plan = make_market_plan(options);
  generator_settings settings;
  settings.out_root = root;
  settings.jobs = jobs;
  settings.packed_time = default_packed_time(plan);
  if (stamp == "now") {
    settings.packed_time = windows_file_time_now();
  } else if (!stamp.empty()) {
    long long n = 0;
    if (!parse_number(stamp.c_str(), 1, INT64_MAX, &n)) return usage();
    settings.packed_time = static_cast<std::uint64_t>(n);
  }
  if (!quiet) settings.progress = draw_progress;

  market_summary summary;
  std::string error;
  if (!generate_market(plan, settings, &summary, &error)) {
    std::fprintf(stderr, "\ntarsel_market: %s\n", error.c_str());
    return 1;
  }
  const day_date first = plan.days.front(), last = plan.days.back();
  std::printf("sample market in %s: %d stocks, %d indexes, %d trading days (%04u-%02u-%02u to %04u-%02u-%02u), "
              "%" PRIu64 " files, %" PRIu64 " bytes\n",
              root.c_str(), summary.stocks, summary.indexes, summary.days, unsigned(first.year),
              unsigned(first.month), unsigned(first.day), unsigned(last.year), unsigned(last.month),
              unsigned(last.day), summary.files, summary.bytes);
  return 0;
}
