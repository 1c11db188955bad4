// tarsel_import on a year of five-minute bars for 300 stocks in baostock's
// format, against the bare floor of the same work's unavoidable part:
// packing the very files the import wrote and writing them out. Prints the
// ratio import / floor; the target is 1.5 at most (ABOVE TARGET when not).
// TARSEL_IMPORT_BENCH_STOCKS sets another number of stocks (a quick look).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/packed_file.h"
#include "tools/import/market_import.h"
#include "tools/market/quick_pack.h"

namespace {

namespace fs = std::filesystem;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One file per stock, rows as baostock writes them (pandas' index first).
std::vector<std::string> write_csv(const std::string& dir, int stocks) {
  std::vector<std::string> paths;
  for (int s = 0; s < stocks; ++s) {
    char code[16];
    std::snprintf(code, sizeof code, "sh.%06d", 600000 + s);
    const std::string path = dir + "/" + (code + 3) + ".csv";
    std::ofstream out(path);
    out << ",date,time,code,open,high,low,close,volume,amount,adjustflag\n";
    long row = 0;
    unsigned price = 1000 + static_cast<unsigned>(s) * 7;  // cents
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int day = 0, month = 1, mday = 1; day < 365; ++day, ++mday) {
      if (mday > lengths[month - 1]) {
        mday = 1;
        ++month;
      }
      const int weekday = (5 + day) % 7;  // 2010-01-01 was a Friday
      if (weekday == 0 || weekday == 6) continue;
      char date[32];
      std::snprintf(date, sizeof date, "2010-%02d-%02d", month, mday);
      for (int bar = 0; bar < 48; ++bar) {
        const int minute = bar < 24 ? 9 * 60 + 35 + bar * 5 : 13 * 60 + 5 + (bar - 24) * 5;
        const unsigned open = price, close = price + ((row * 7919) % 5) - 2;
        const unsigned high = std::max(open, close) + 3, low = std::min(open, close) - 2;
        const long volume = 1000 + (row * 104729) % 50000;
        char line[256];
        std::snprintf(line, sizeof line, "%ld,%s,%s%02d%02d00000,%s,%u.%02u00,%u.%02u00,%u.%02u00,%u.%02u00,%ld,%ld.0000,3\n",
                      row, date, std::string(date).erase(4, 1).erase(6, 1).c_str(), minute / 60, minute % 60, code,
                      open / 100, open % 100, high / 100, high % 100, low / 100, low % 100, close / 100, close % 100,
                      volume, volume * (open + close) / 200);
        out << line;
        price = close;
        ++row;
      }
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace

int main() {
  const char* env = getenv("TARSEL_IMPORT_BENCH_STOCKS");
  const int stocks = env && atoi(env) > 0 ? atoi(env) : 300;
  const std::string scratch = platform::temp_dir();
  setenv("TARSEL_PROGRAM_DIR", (scratch + "program/").c_str(), 1);
  const std::string csv_dir = scratch + "csv", tree = scratch + "tree/", floor_dir = scratch + "floor/";
  fs::create_directories(csv_dir);
  std::printf("writing %d stocks' year of five-minute bars in baostock's format ...\n", stocks);
  import_request request;
  request.root = tree;
  request.csv_paths = write_csv(csv_dir, stocks);
  request.packed_time = 130000000000000000ull;

  const auto start = std::chrono::steady_clock::now();
  import_summary summary;
  std::string error;
  if (!import_market(request, &summary, &error)) {
    std::fprintf(stderr, "import_bench: %s\n", error.c_str());
    return 1;
  }
  const double import_seconds = seconds_since(start);

  // The floor: the contents of the files written, packed and written again.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file()) continue;
    std::vector<std::uint8_t> content;
    if (!read_packed_file(entry.path().string(), &content)) continue;
    contents.emplace_back(fs::relative(entry.path(), tree).string(), std::move(content));
  }
  const auto floor_start = std::chrono::steady_clock::now();
  for (const auto& [relative, content] : contents) {
    std::vector<std::uint8_t> packed;
    quick_pack(content, request.packed_time, &packed);
    const fs::path path = fs::path(floor_dir) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                static_cast<std::streamsize>(packed.size()));
  }
  const double floor_seconds = seconds_since(floor_start);
  const double ratio = import_seconds / floor_seconds;
  std::printf("import of %d stocks (%d days, %d synthesized, %d files): %.2f s; packing the same files: %.2f s; "
              "ratio %.2f (target <= 1.5)%s\n",
              stocks, summary.five_days, summary.synthesized_days, summary.files, import_seconds, floor_seconds, ratio,
              ratio > 1.5 ? " ABOVE TARGET" : "");
  fs::remove_all(scratch);
  return 0;
}
