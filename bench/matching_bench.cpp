// A matching pass over 1,000 pending orders on 100 loaded stocks, the
// replay advancing one second per pass, against the least a pass that looks
// only at the new trades must do: for each order, its stock (through its
// handle), stocks_lock, and the trades from its cursor up to the replay
// time. Neither fills anything (the limits are far from the prices), so the
// ratio is what the pass adds per order (the handle of its code, the replay
// clock's slot 33, the matching rule) to scanning only what arrived since
// the order's cursor. Both run over the same stretch of the day from the same
// cursors, interleaved in rounds; the best round of each counts.
//
// Prints the microseconds per pass of both and the ratio pass / new trades;
// the target is at most 2.
#include <benchmark/benchmark.h>

#include "bench/best_time_reporter.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "database/calendar_state.h"
#include "database/matching_pass.h"
#include "database/module_state.h"
#include "database/stock_cache.h"
#include "database/trading_seconds.h"
#include "schedule/schedule_interface.h"

namespace {

constexpr int stock_count = 100;
constexpr int orders_per_stock = 10;
constexpr int ticks_per_stock = 4000;  // a trade every 3.6 s on average
constexpr int first_second = 1800;     // 10:00:00
constexpr int last_second = 9000;      // 13:30:00
constexpr int rounds = 3;
const date_stamp replay_day = date_stamp::make(2008, 3, 3);

std::atomic<int> g_now{first_second};

class bench_schedule final : public schedule_interface {
 public:
  std::uint8_t get_replay_moment(date_stamp* out) override {
    *out = with_trading_time(replay_day, g_now.load());
    return 1;
  }
  // As the replay clock does: loads only a handle without data (never here).
  void ensure_stock_loaded(stock_handle* stock) override {
    if (stock && !stock->data.load()) std::abort();
  }
};

class bench_host final : public host_interface {
 public:
  super_interface* get_module(unsigned index) override { return index == MODULE_SCHEDULE ? &schedule : nullptr; }
  int resume_main_thread() override { return 0; }
  int broadcast(int, int) override { return 0; }
  bench_schedule schedule;
};

struct fixture {
  bench_host host;
  std::vector<order_record> positioned;  // the orders with their cursors at first_second
  std::vector<stock_handle*> handles;    // of each order, for the baseline
};

std::int32_t code_of(int stock) { return 600000 + stock; }

fixture& world() {
  static fixture* f = [] {
    auto* x = new fixture;
    database_module_state& m = the_module();
    m.host = &x->host;
    the_calendar().days = {day_date::from_stamp(replay_day)};
    the_calendar().index = 0;
    std::mt19937 gen(20261222);
    for (int s = 0; s < stock_count; ++s) {
      auto stock = std::make_unique<stock_data>();
      stock->header.present = 1;
      stock->header.code = code_of(s);
      std::vector<int> times;
      for (int i = 0; i < ticks_per_stock; ++i) times.push_back(int(gen() % 14400));
      std::sort(times.begin(), times.end());
      std::int64_t price = 1000 + s;
      for (int t : times) {
        price += int(gen() % 3) - 1;
        tick_record r{};
        r.time = static_cast<std::uint16_t>(t);
        r.price = price3::from_cents(price);
        r.asks[0].price = price3::from_cents(price + 1);
        r.bids[0].price = price3::from_cents(price - 1);
        stock->ticks.push_back(r);
      }
      char text[16];
      std::snprintf(text, sizeof text, "%06d", code_of(s));
      stock_handle* handle = the_stocks().handle_of(text);
      platform::recursive_guard loader(m.loader_lock);
      platform::recursive_guard stocks(m.stocks_lock);
      handle->data.store(the_stocks().add_loaded(std::move(stock)));
    }
    // Orders in an order that mixes the stocks, as people place them.
    for (int k = 0; k < orders_per_stock; ++k)
      for (int s = 0; s < stock_count; ++s) {
        order_record o{};
        o.code = code_of(s);
        o.side = k % 2 ? ORDER_SIDE_SELL : ORDER_SIDE_BUY;
        o.limit = k % 2 ? price3{60000, 0} : price3{1, 0};
        o.volume = 100;
        o.placed_at = with_trading_time(replay_day, first_second - 60 * k);
        o.tick_cursor = -1;
        m.pending_orders.push_back(o);
        char text[16];
        std::snprintf(text, sizeof text, "%06d", o.code);
        x->handles.push_back(the_stocks().handle_of(text));
      }
    g_now = first_second;
    run_matching_pass();  // positions every cursor
    x->positioned = m.pending_orders;
    return x;
  }();
  return *f;
}

// The least work of a pass that only looks at the new trades.
void scan_new_trades(std::vector<order_record>& orders, const std::vector<stock_handle*>& handles, int now) {
  database_module_state& m = the_module();
  for (std::size_t i = 0; i < orders.size(); ++i) {
    order_record& o = orders[i];
    platform::recursive_guard stocks(m.stocks_lock);
    const stock_data* stock = handles[i]->data.load();
    std::size_t c = std::size_t(o.tick_cursor);
    const std::size_t n = stock->ticks.size();
    const bool buy = o.side == ORDER_SIDE_BUY;
    for (; c < n && int(stock->ticks[c].time) <= now; ++c)
      if (buy ? stock->ticks[c].price < o.limit : stock->ticks[c].price > o.limit) std::abort();  // never here
    o.tick_cursor = int(c);
  }
}

void bm_new_trades(benchmark::State& state) {
  fixture& f = world();
  std::vector<order_record> orders = f.positioned;
  int now = first_second;
  for (auto _ : state) {
    if (++now > last_second) {
      state.PauseTiming();
      orders = f.positioned;
      now = first_second + 1;
      state.ResumeTiming();
    }
    scan_new_trades(orders, f.handles, now);
    benchmark::DoNotOptimize(orders.data());
  }
}

void bm_matching_pass(benchmark::State& state) {
  fixture& f = world();
  database_module_state& m = the_module();
  m.pending_orders = f.positioned;
  g_now = first_second;
  for (auto _ : state) {
    if (g_now.load() + 1 > last_second) {
      state.PauseTiming();
      m.pending_orders = f.positioned;
      g_now = first_second;
      state.ResumeTiming();
    }
    ++g_now;
    run_matching_pass();
  }
  if (m.pending_orders.size() != f.positioned.size()) state.SkipWithError("an order filled");
}

}  // namespace

int main(int argc, char** argv) {
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "/round:" + std::to_string(r + 1);
    benchmark::RegisterBenchmark(("new_trades" + round).c_str(), bm_new_trades)->MinTime(0.2);
    benchmark::RegisterBenchmark(("matching_pass" + round).c_str(), bm_matching_pass)->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  world();
  std::printf("%d pending orders on %d stocks of %d trades each, one replay second per pass\n",
              stock_count * orders_per_stock, stock_count, ticks_per_stock);
  best_time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto baseline = reporter.best.find("new_trades");
  auto pass = reporter.best.find("matching_pass");
  if (baseline == reporter.best.end() || pass == reporter.best.end()) {
    std::printf("ratio not available (a benchmark was filtered out or failed)\n");
    return 1;
  }
  std::printf("new trades only: %8.2f us per pass\n", baseline->second * 1e6);
  std::printf("matching pass:   %8.2f us per pass\n", pass->second * 1e6);
  const double ratio = pass->second / baseline->second;
  std::printf("ratio matching pass / new trades: %.3f (target <= 2) %s\n", ratio, ratio <= 2 ? "ok" : "ABOVE TARGET");
  return 0;
}
