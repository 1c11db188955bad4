// The whole program: the real center, its vendor server on loopback, a
// console script. A sample market of 300 stocks at full density (about
// 3,200 trades a stock a day) over 6 days is served; each round the
// account is put back at its start (trading mode on the 4th day) and two
// scripts run, interleaved:
//
//   start  sign in, enter trading mode, quit.
//   day    the same, with a quote of each of the 300 stocks (their files
//          fetched and loaded) and the day played at full speed to 15:00.
//
// Figure: the day's share (day - start, best of the rounds) against the
// bare decode of the 300 tick files of that day (read_packed_file and the
// tick decoder, from the served tree, in this process). Target <= 1.5x.
//
// Not measured here yet: the same day with 1,000 pending orders (the
// account's share of such a day is measured in account_bench).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/account_settings.h"
#include "database/market_data/tick_decoder.h"
#include "gui/tests/product_world.h"
#include "support/packed_file.h"

namespace {

constexpr int rounds = 3;
constexpr const char* day_key = "20100107";  // the 4th trading day from 2010-01-04
constexpr int day_index = 3;

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

struct stock_file {
  std::string code;
  std::string tick_path;  // in the served tree
};

std::vector<stock_file> stocks_of(const std::string& market) {
  std::vector<stock_file> out;
  for (const char* exchange : {"sh", "sz"}) {
    const std::filesystem::path dir = std::filesystem::path(market) / "data/db/2010" / exchange;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string code = entry.path().filename().string();
      const std::filesystem::path ticks = entry.path() / "fenbi" / (std::string(day_key) + "-" + code + ".dbz");
      if (std::filesystem::exists(ticks)) out.push_back(stock_file{code, ticks.string()});
    }
  }
  std::sort(out.begin(), out.end(), [](const stock_file& a, const stock_file& b) { return a.code < b.code; });
  return out;
}

// The account back at its start: trading mode opens on the chosen day.
void reset_account(product_world& world) {
  const std::filesystem::path data = std::filesystem::path(world.program()) / "data";
  if (std::filesystem::exists(data))
    for (const auto& entry : std::filesystem::directory_iterator(data))
      if (entry.path().filename().string().find("_trader.db") != std::string::npos) std::filesystem::remove(entry.path());
  world.write_account(default_account_settings(day_index));
}

bool run_script(product_world& world, const std::string& script, const char* expect, double* seconds) {
  reset_account(world);
  const auto begin = std::chrono::steady_clock::now();
  const test_support::process_result result = world.run(script, 300000);
  *seconds = seconds_since(begin);
  if (const char* keep = std::getenv("TARSEL_BENCH_KEEP_OUTPUT"))  // for a look at what the program said
    if (std::FILE* f = std::fopen(keep, "w")) {
      std::fwrite(result.out.data(), 1, result.out.size(), f);
      std::fclose(f);
    }
  if (result.exit_code != 0 || result.out.find(expect) == std::string::npos) {
    std::printf("the script did not run through (exit %d):\n%s\n%s\n", result.exit_code,
                result.out.substr(result.out.size() > 3000 ? result.out.size() - 3000 : 0).c_str(),
                result.err.c_str());
    return false;
  }
  return true;
}

double bare_decode(const std::vector<stock_file>& stocks) {
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> content;
  std::vector<tick_record> ticks;
  std::size_t total = 0;
  for (const stock_file& s : stocks) {
    if (!read_packed_file(s.tick_path, &content)) std::abort();
    ticks.clear();
    if (!decode_ticks(content, &ticks)) std::abort();
    total += ticks.size();
  }
  const double seconds = seconds_since(begin);
  if (total == 0) std::abort();
  return seconds;
}

}  // namespace

int main() {
  setenv("TARSEL_BUILD_PROGRAM_DIR", TARSEL_BENCH_PROGRAM_DIR, 0);
  product_world world;
  // The tiny market the world made gives way to the measured one.
  std::filesystem::remove_all(world.market());
  test_support::process_options generate;
  generate.args = {"--out", world.market(), "--stocks", "300", "--indexes", "1", "--days", "6",
                   "--ticks", "3200", "--jobs", "2", "--quiet"};
  generate.timeout_ms = 300000;
  const auto generated =
      test_support::run_process(test_support::build_program_dir() + "tarsel_market", generate);
  if (generated.exit_code != 0) {
    std::printf("tarsel_market failed: %s\n", generated.err.c_str());
    return 1;
  }
  const std::vector<stock_file> stocks = stocks_of(world.market());
  if (stocks.size() < 200 || !world.start_server()) {  // the stocks trading that day
    std::printf("the market or its server is not there (%zu stocks)\n", stocks.size());
    return 1;
  }

  const std::string start = "login trader e2e-pass\ntrade\nquit\n";
  std::string day = "login trader e2e-pass\ntrade\n";
  for (const stock_file& s : stocks) day += "quote " + s.code + "\n";
  day += "speed max\nplay 15:00\nwait\nquote " + stocks.front().code + "\nquit\n";

  double best_start = 1e9, best_day = 1e9, best_bare = 1e9;
  for (int r = 0; r < rounds; ++r) {
    double a = 0, b = 0;
    if (!run_script(world, start, "2010-01-07", &a) || !run_script(world, day, "15:00", &b)) return 1;
    const double c = bare_decode(stocks);
    std::printf("round %d: start %.3f s, day %.3f s, bare decode %.3f s\n", r + 1, a, b, c);
    best_start = std::min(best_start, a);
    best_day = std::min(best_day, b);
    best_bare = std::min(best_bare, c);
  }
  const double share = std::max(best_day - best_start, 0.0);
  const double ratio = share / best_bare;
  std::printf("a full-density day of %zu stocks through the real program: %.3f s over its start (%.3f s), "
              "bare decode of its tick files %.3f s\n",
              stocks.size(), share, best_start, best_bare);
  std::printf("ratio day through the program / bare decode of its tick files: %.2f (target <= 1.50) %s\n", ratio,
              ratio <= 1.5 ? "ok" : "ABOVE TARGET");
  return 0;
}
