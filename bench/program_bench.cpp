// The whole program: the real center, its vendor server on loopback, a
// console script. A sample market of 300 stocks at full density (about
// 3,200 trades a stock a day) over 6 days is served; each round the
// account is put back at its start (trading mode on the 4th day) and two
// scripts run, interleaved:
//
//   start  sign in, enter trading mode, quit.
//   day    the same, with a quote of each of the 300 stocks (their files
//          fetched and loaded) and the day played at full speed to 15:00.
//   orders the day with 1,000 buys placed at 9:30 at the first stock's
//          limit-down price (no trade reaches it), cancelled at 15:00.
//
// Figures (best of the rounds):
//   - the day's share (day - start) against the bare decode of the tick
//     files of that day (read_packed_file and the tick decoder, from the
//     served tree, in this process). Target <= 1.5x.
//   - the orders day's share (orders - start) against the day's share plus
//     the floor of the writes 1,000 placements make (each the journal's
//     intent, three files and the intent's removal, synced), done alone
//     here. Target <= 1.5x.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/account/account_files.h"
#include "database/account/account_journal.h"
#include "database/account_moment.h"
#include "database/account_settings.h"
#include "database/order_record.h"
#include "database/market_data/tick_decoder.h"
#include "gui/tests/product_world.h"
#include "platform/durable_file.h"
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
  account_settings settings = default_account_settings(day_index);
  settings.cash = settings.available_cash = 100'000'000'000;  // a billion yuan: 1,000 buys fit
  world.write_account(settings);
}

// The durable writes of 1,000 placements done alone, in `dir`: per
// placement the journal's intent, the settings, the orders so far and the
// moment replaced, the intent removed.
double placement_writes_floor(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < 1000; ++i) {
    std::vector<journal_op> ops(3);
    ops[0].file = account_files::settings;
    ops[0].data.assign(sizeof(account_settings), 's');
    ops[1].file = account_files::orders;
    ops[1].data.assign((i + 1) * sizeof(order_record), 'o');
    ops[2].file = account_files::moment;
    ops[2].data.assign(sizeof(account_moment), 'm');
    const std::string intent = encode_journal(ops);
    if (platform::replace_file_checked(dir + "journal.db", intent.data(), intent.size())) std::abort();
    for (const journal_op& op : ops)
      if (apply_journal_op(op, dir + op.file + ".db")) std::abort();
    if (platform::remove_file_durably(dir + "journal.db")) std::abort();
  }
  return seconds_since(begin);
}

// The limit-down price the console showed in the first quote of `out`.
std::string limit_down_of(const std::string& out) {
  const std::string mark = "\xe8\xb7\x8c\xe5\x81\x9c ";  // "跌停 " in UTF-8
  const std::size_t at = out.find(mark);
  if (at == std::string::npos) return std::string();
  const std::size_t from = at + mark.size();
  return out.substr(from, out.find_first_of(" \n", from) - from);
}

bool run_script(product_world& world, const std::string& script, const char* expect, double* seconds,
                std::string* output = nullptr) {
  reset_account(world);
  const auto begin = std::chrono::steady_clock::now();
  const test_support::process_result result = world.run(script, 300000);
  *seconds = seconds_since(begin);
  if (const char* keep = std::getenv("TARSEL_BENCH_KEEP_OUTPUT"))  // for a look at what the program said
    if (std::FILE* f = std::fopen(keep, "w")) {
      std::fwrite(result.out.data(), 1, result.out.size(), f);
      std::fclose(f);
    }
  if (output) *output = result.out;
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

  std::string orders_script;
  double best_start = 1e9, best_day = 1e9, best_bare = 1e9, best_orders = 1e9, best_floor = 1e9;
  for (int r = 0; r < rounds; ++r) {
    double a = 0, b = 0, d = 0;
    std::string day_output;
    if (!run_script(world, start, "2010-01-07", &a) || !run_script(world, day, "15:00", &b, &day_output)) return 1;
    if (orders_script.empty()) {
      const std::string limit = limit_down_of(day_output);
      if (limit.empty()) {
        std::printf("no limit-down price in the quote\n");
        return 1;
      }
      orders_script = "login trader e2e-pass\ntrade\n";
      for (const stock_file& s : stocks) orders_script += "quote " + s.code + "\n";
      for (int i = 0; i < 1000; ++i) orders_script += "buy " + stocks.front().code + " " + limit + " 100\n";
      orders_script += "orders\nspeed max\nplay 15:00\nwait\nquit\n";
    }
    std::string orders_output;
    if (!run_script(world, orders_script, "15:00", &d, &orders_output)) return 1;
    const double c = bare_decode(stocks);
    const double f = placement_writes_floor(world.dir() / "floor/");
    std::printf("round %d: start %.3f s, day %.3f s, day with 1,000 orders %.3f s, bare decode %.3f s, "
                "1,000 placements' writes alone %.3f s\n",
                r + 1, a, b, d, c, f);
    best_start = std::min(best_start, a);
    best_day = std::min(best_day, b);
    best_orders = std::min(best_orders, d);
    best_bare = std::min(best_bare, c);
    best_floor = std::min(best_floor, f);
  }
  const double share = std::max(best_day - best_start, 0.0);
  const double ratio = share / best_bare;
  std::printf("a full-density day of %zu stocks through the real program: %.3f s over its start (%.3f s), "
              "bare decode of its tick files %.3f s\n",
              stocks.size(), share, best_start, best_bare);
  std::printf("ratio day through the program / bare decode of its tick files: %.2f (target <= 1.50) %s\n", ratio,
              ratio <= 1.5 ? "ok" : "ABOVE TARGET");
  const double orders_share = std::max(best_orders - best_start, 0.0);
  const double orders_ratio = orders_share / (share + best_floor);
  std::printf("the day with 1,000 orders: %.3f s over its start; the day without %.3f s + their writes alone %.3f s\n",
              orders_share, share, best_floor);
  std::printf("ratio day with 1,000 orders / (day without + their writes alone): %.2f (target <= 1.50) %s\n",
              orders_ratio, orders_ratio <= 1.5 ? "ok" : "ABOVE TARGET");
  return 0;
}
