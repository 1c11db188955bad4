// Two costs of the stocks in memory, each against a baseline measured in
// the same run (interleaved in rounds; the best round of each counts). The
// replay itself is measured by replay_bench.
//
//   load    load_stock of a stock with 60 days of daily history, 5 days of
//           five-minute files and 3 earlier days of tick files, all local
//           and offline, against unpacking exactly the files it reads
//           (daily years, five-minute months, the replay day's tick file,
//           share capital, corporate actions): target at most 1.2x. The
//           3 earlier days' tick files are brought up to date for the
//           one-minute charts but not read by the load; the ratio against
//           unpacking them too is printed for information;
//   chart   get_chart_bars of one-minute bars over 20 earlier days asked
//           for again, against the first request (earlier days' bars not
//           kept yet): target at least 20x faster.
//
// The market is made here with a fixed seed.
#include <benchmark/benchmark.h>

#include "bench/best_time_reporter.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_history_settings.h"
#include "database/chart_info.h"
#include "database/module_state.h"
#include "database/stocks/past_minute_cache.h"
#include "database/stocks/quote_refresh.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_market_fixture.h"
#include "database/trading_seconds.h"
#include "platform/files.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "support/data_server_groups.h"
#include "support/packed_file.h"

namespace {

constexpr int rounds = 3;
const day_date replay_day = day_date::make(2009, 6, 15);

std::atomic<int> g_now{0};

class bench_schedule final : public schedule_interface {
 public:
  std::uint8_t get_replay_moment(date_stamp* out) override {
    *out = with_trading_time(replay_day.to_stamp(), g_now.load());
    return 1;
  }
  void ensure_stock_loaded(stock_handle* stock) override {
    if (stock && !stock->data.load()) stock_ops::load_stock(stock);
  }
};

class bench_signin final : public signin {
 public:
  bool login(const char*, const char*) override { return false; }
  int get_stock_pool(stock_entry*, unsigned) override { return 0; }
  int get_version() override { return 0; }
  int copy_stock_pool(stock_entry*, unsigned) override { return 0; }
  void logout() override {}
  int get_user_info(user_info*) override { return 0; }
  unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
  int get_market(int code) override { return code >= 600000 ? 2 : 1; }
};

class bench_host final : public host_interface {
 public:
  super_interface* get_module(unsigned index) override {
    if (index == MODULE_SCHEDULE) return &schedule;
    if (index == MODULE_SIGNIN) return &markets;
    return nullptr;
  }
  int resume_main_thread() override { return 0; }
  int broadcast(int, int) override { return 0; }
  bench_schedule schedule;
  bench_signin markets;
};

// A day of trades about every 3 seconds, a random walk near `cents`.
std::vector<tick_record> day_of_ticks(std::mt19937& gen, std::int64_t cents) {
  std::vector<tick_record> ticks;
  for (int t = 2; t < 14400; t += 1 + int(gen() % 5)) {
    const int step = int(gen() % 7);
    if (step == 0 && cents > 100) --cents;
    if (step == 6) ++cents;
    std::int32_t lots = std::int32_t(1 + gen() % 60);
    if (gen() % 20 == 0) lots *= 25;
    ticks.push_back(stock_fixture::tick(t, cents, lots * 100, gen() % 2 ? 'B' : 'S', int(gen() % 300)));
  }
  ticks.push_back(stock_fixture::tick(14400, cents, 5000, 'B'));
  return ticks;
}

struct world_state {
  bench_host host;
  std::string dir;
  std::vector<std::string> prepared_files;  // what the loaded stock's load prepares
  std::vector<std::string> read_files;      // of those, what it reads
};

world_state& world() {
  static world_state* w = [] {
    auto* x = new world_state;
    x->dir = platform::temp_dir() + "stocks_bench/";
    std::filesystem::remove_all(x->dir);
    std::filesystem::create_directories(x->dir + "data");
    setenv("TARSEL_PROGRAM_DIR", x->dir.c_str(), 1);
    if (FILE* f = std::fopen((x->dir + "data_local.txt").c_str(), "w")) std::fclose(f);
    set_data_server_groups({"http://127.0.0.1:9/"}, {});
    the_module().host = &x->host;
    calendar_state& c = the_module().calendar;
    c.days = stock_fixture::weekdays(day_date::make(2009, 1, 5), day_date::make(2009, 12, 31));
    c.index = index_of_date(replay_day.to_stamp());
    c.price_adjustment = 1;
    std::mt19937 gen(20090615);

    // 000001 on disk: daily bars of the year, five-minute files of every
    // month, tick files of the replay day and the 20 days before it.
    const char* code = "000001";
    stock_fixture::writer files([](int n) { return n >= 600000 ? 2 : 1; });
    std::vector<daily_record> daily;
    std::map<unsigned, std::vector<five_minute_record>> months;
    const int replay_index = c.index.load();
    for (int i = 0; i < c.count(); ++i) {
      const day_date d = c.days[std::size_t(i)];
      if (d > replay_day) break;
      std::vector<tick_record> ticks = day_of_ticks(gen, 1500);
      if (i >= replay_index - 20) files.ticks(code, d, ticks);
      daily.push_back(stock_fixture::daily_bar_of(d, ticks));
      months[d.month].push_back(stock_fixture::five_minute_bars_of(d, ticks));
    }
    files.daily(code, 2009, daily);
    for (const auto& [month, records] : months) files.five_minute(code, 2009, month, records);
    files.float_shares(code, {stock_fixture::float_share_record(day_date::make(2008, 1, 1), 80000)});
    files.actions(code, {stock_fixture::action(day_date::make(2009, 5, 20), EX_SUBTRACT, 0.2)});
    // What a load with 60 daily, 5 five-minute and 3 tick days prepares.
    x->prepared_files.push_back(files.path(2, code, replay_day));
    x->prepared_files.push_back(files.path(1, code, replay_day));  // the 5 five-minute days lie in June
    for (int back = 0; back <= 3; ++back)
      x->prepared_files.push_back(files.path(0, code, c.days[std::size_t(replay_index - back)]));
    x->prepared_files.push_back(files.path(3, code, replay_day));
    x->prepared_files.push_back(files.path(4, code, replay_day));
    // Of those, what it reads: all but the earlier days' tick files.
    x->read_files = x->prepared_files;
    for (int back = 1; back <= 3; ++back)
      std::erase(x->read_files, files.path(0, code, c.days[std::size_t(replay_index - back)]));

    return x;
  }();
  return *w;
}

// --- load -----------------------------------------------------------------

void bm_load_stock(benchmark::State& state) {
  the_module().chart_history.ktype[0] = 3;
  the_module().chart_history.ktype[1] = 5;
  the_module().chart_history.ktype[5] = 60;
  g_now = 3600;
  stock_handle* handle = stock_ops::get_stock_handle("000001");
  for (auto _ : state) {
    state.PauseTiming();
    stock_ops::free_all_fenshi_stock();
    state.ResumeTiming();
    stock_ops::load_stock(handle);
    if (!handle->data.load()) {
      state.SkipWithError("load_stock failed");
      break;
    }
  }
}

void unpack_files(benchmark::State& state, const std::vector<std::string>& files) {
  std::vector<std::uint8_t> content;
  for (auto _ : state) {
    for (const std::string& path : files) {
      if (!read_packed_file(path, &content)) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
      }
      benchmark::DoNotOptimize(content.data());
    }
  }
}

void bm_unpack_prepared_files(benchmark::State& state) { unpack_files(state, world().prepared_files); }
void bm_unpack_read_files(benchmark::State& state) { unpack_files(state, world().read_files); }

// --- chart ----------------------------------------------------------------

void chart_over_20_days(benchmark::State& state, bool keep) {
  g_now = 3600;
  stock_handle* handle = stock_ops::get_stock_handle("000001");
  if (!handle->data.load()) stock_ops::load_stock(handle);
  const date_stamp moment = with_trading_time(replay_day.to_stamp(), 3600);
  int count = 0;
  for (auto _ : state) {
    if (!keep) {
      state.PauseTiming();
      the_module().past_minutes.clear();
      state.ResumeTiming();
    }
    chart_info info{};
    chart_bar* bars = stock_ops::get_chart_bars(handle, PERIOD_1_MINUTE, moment, 20, &info);
    count = info.count;
    std::free(bars);
  }
  if (count != 20 * 240 + 60) state.SkipWithError(("unexpected bar count " + std::to_string(count)).c_str());
}

void bm_chart_first_request(benchmark::State& state) { chart_over_20_days(state, false); }
void bm_chart_repeated_request(benchmark::State& state) { chart_over_20_days(state, true); }

}  // namespace

int main(int argc, char** argv) {
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "/round:" + std::to_string(r + 1);
    benchmark::RegisterBenchmark(("unpack_prepared_files" + round).c_str(), bm_unpack_prepared_files)->MinTime(0.1);
    benchmark::RegisterBenchmark(("unpack_read_files" + round).c_str(), bm_unpack_read_files)->MinTime(0.1);
    benchmark::RegisterBenchmark(("load_stock" + round).c_str(), bm_load_stock)->MinTime(0.1);
    benchmark::RegisterBenchmark(("chart_first_request" + round).c_str(), bm_chart_first_request)->MinTime(0.1);
    benchmark::RegisterBenchmark(("chart_repeated_request" + round).c_str(), bm_chart_repeated_request)->MinTime(0.1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const world_state& w = world();
  std::printf("load: %zu prepared files, %zu of them read\n", w.prepared_files.size(), w.read_files.size());
  best_time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ratio = [&reporter](const char* measured, const char* baseline, double* out) {
    auto a = reporter.best.find(measured), b = reporter.best.find(baseline);
    if (a == reporter.best.end() || b == reporter.best.end() || b->second <= 0) return false;
    *out = a->second / b->second;
    return true;
  };
  int missing = 0;
  double r = 0;
  if (ratio("load_stock", "unpack_read_files", &r))
    std::printf("ratio load_stock / unpack_read_files: %.2f (target <= 1.2) %s\n", r, r <= 1.2 ? "ok" : "ABOVE TARGET");
  if (ratio("load_stock", "unpack_prepared_files", &r))
    std::printf("  for information: load_stock / unpacking also the earlier days' tick files: %.2f\n", r);
  else
    ++missing;
  if (ratio("chart_first_request", "chart_repeated_request", &r))
    std::printf("ratio chart_first_request / chart_repeated_request: %.1f (target >= 20) %s\n", r,
                r >= 20 ? "ok" : "BELOW TARGET");
  else
    ++missing;
  if (missing) std::printf("%d ratio(s) not available (a benchmark was filtered out or failed)\n", missing);
  std::filesystem::remove_all(w.dir);
  return missing ? 1 : 0;
}
