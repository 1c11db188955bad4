// The replay at real market density, each figure against a baseline that
// does the least the work needs, measured in the same run on the same data
// (interleaved in rounds; the best round of each counts):
//
//   replay_day   100 stocks of about 4,800 trades a day, one in five sharing
//                its second, refreshed second by second over the whole day
//                (refresh_all_stock). Baseline: for each second and stock,
//                that second's new trades read, their volumes and amounts
//                added into a per-stock record, the last one's price and book
//                copied into it. Target <= 3x.
//   scaling      the replay day at 10, 100 and 300 stocks, as time per stock,
//                product and baseline; the product's ratio of per-stock time
//                (300 against 10) at most 1.3x the baseline's.
//   matching     a day of one-second passes over 1,000 pending orders that
//                never cross, on 100 stocks. Baseline: each new trade
//                compared with its stock's highest buy and lowest sell limit
//                (the bounds the product keeps) and, when it reaches one,
//                with every order of the stock, the orders grouped
//                beforehand in a plain array, one lock per pass. Target <= 2x.
//                The same with 1,000 orders whose limits the day's trades
//                reach (909 fill, through the pass's account change; nobody
//                is signed in here, so the store writes no file: the
//                writes are measured in account_bench). Baseline: the bounded
//                comparison, a crossed order taken out of its array and
//                the bounds made again, a stock without orders passed
//                over. Target <= 2x.
//   in_memory    a quote refresh and a matching pass every replayed second,
//                100 stocks, 1,000 orders; trades per second printed.
//                Baseline: the two baselines above in one loop over the same
//                seconds. Target <= 3x.
//   speed_max    a day through the replay clock at full speed (one step a
//                replayed minute, a matching pass with every step while orders
//                are pending) with 10 pending orders, against the same day
//                without orders. Target <= 1.5x. The orders are put straight
//                into the pending list: this is the clock's and the pass's
//                share only. The same day with 1,000 orders placed through
//                the real path, cancelled at 15:00 and written, is measured
//                against the day without orders plus the floor of its writes
//                in account_bench.
//
// The market is made in memory with a fixed seed.
#include <benchmark/benchmark.h>

#include "bench/best_time_reporter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "database/calendar/calendar_state.h"
#include "database/account/matching_pass.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_market_fixture.h"
#include "database/trading_seconds.h"
#include "schedule/replay_clock.h"
#include "schedule/replay_driver.h"
#include "schedule/schedule_interface.h"
#include "support/code_text.h"

namespace {

constexpr int rounds = 3;
constexpr int orders_per_stock = 10;
const day_date replay_day = day_date::make(2009, 6, 15);

std::atomic<int> g_now{0};
replay_clock* g_clock = nullptr;  // while the speed_max benchmark runs, the clock answers the moment

class bench_schedule final : public schedule_interface {
 public:
  std::uint8_t get_replay_moment(date_stamp* out) override {
    if (g_clock) return g_clock->replay_moment(out) ? 1 : 0;
    *out = with_trading_time(replay_day.to_stamp(), g_now.load());
    return 1;
  }
  void ensure_stock_loaded(stock_handle*) override {}  // every stock is listed beforehand
};

class bench_host final : public host_interface {
 public:
  super_interface* get_module(unsigned index) override { return index == MODULE_SCHEDULE ? &schedule : nullptr; }
  int resume_main_thread() override { return 0; }
  int broadcast(int, int) override { return 0; }
  bench_schedule schedule;
};

// A day at full density: a snapshot about every 3 seconds, one in five in
// the same second as the one before; a random walk near `cents` with a
// five-level book.
std::vector<tick_record> dense_day(std::mt19937& gen, std::int64_t cents) {
  std::vector<tick_record> ticks;
  for (int t = 1; t < 14400;) {
    const int step = int(gen() % 7);
    if (step == 0 && cents > 100) --cents;
    if (step == 6) ++cents;
    ticks.push_back(stock_fixture::tick(t, cents, std::int32_t(100 * (1 + gen() % 60)), gen() % 2 ? 'B' : 'S',
                                        int(gen() % 300)));
    if (gen() % 5 != 0) t += 1 + int(gen() % 6);
  }
  ticks.push_back(stock_fixture::tick(14400, cents, 5000, 'B'));
  return ticks;
}

struct market {
  bench_host host;
  std::vector<stock_data> stocks;  // 300, as loaded
  std::size_t ticks_of_100 = 0;
};

market& world() {
  static market* w = [] {
    auto* x = new market;
    the_module().host = &x->host;
    calendar_state& c = the_module().calendar;
    c.days = {replay_day};
    c.index = 0;
    std::mt19937 gen(20261220);
    for (int s = 0; s < 300; ++s) {
      stock_data stock;
      stock.header.present = 1;
      stock.header.code = 600000 + s;
      stock.header.state = STOCK_READY;
      std::snprintf(stock.market, sizeof stock.market, "sh");
      stock.ticks = dense_day(gen, 500 + 20 * s);
      const five_minute_record bars = stock_fixture::five_minute_bars_of(replay_day, stock.ticks);
      stock.five_minute_bars.assign(std::begin(bars.bars), std::end(bars.bars));
      stock.header.previous_close = stock.ticks.front().price;
      stock.header.float_shares = 100000;
      stock.average_volume_per_minute = 5000;
      if (s < 100) x->ticks_of_100 += stock.ticks.size();
      x->stocks.push_back(std::move(stock));
    }
    return x;
  }();
  return *w;
}

// Lists the first `n` stocks (and only them) with fresh quotes and points
// their handles at them.
void list_stocks(int n) {
  market& w = world();
  stock_ops::free_all_fenshi_stock();
  database_module_state& m = the_module();
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  for (int s = 0; s < n; ++s) {
    stock_data* listed = the_module().stocks.add_loaded(std::make_unique<stock_data>(w.stocks[std::size_t(s)]));
    the_module().stocks.handle_of(code_text(600000 + s).c_str())->data.store(listed);
  }
}

// 10 orders a stock on the first 100 stocks, mixed as people place them,
// placed before the day with limits no trade reaches.
std::vector<order_record> resting_orders(int per_stock) {
  std::vector<order_record> orders;
  for (int k = 0; k < per_stock; ++k)
    for (int s = 0; s < 100; ++s) {
      order_record o{};
      o.code = 600000 + s;
      o.side = k % 2 ? ORDER_SIDE_SELL : ORDER_SIDE_BUY;
      o.limit = k % 2 ? price3{60000, 0} : price3{1, 0};
      o.volume = 100;
      o.placed_at = with_trading_time(replay_day.to_stamp(), -60);
      o.tick_cursor = 0;
      orders.push_back(o);
    }
  return orders;
}

// 10 orders a stock on the first 100 stocks with limits the day's trades
// reach: buys 0, 2, .. 8 cents below the stock's first price, sells as far
// above it (a day's walk passes most of them), so that orders fill all day.
std::vector<order_record> crossing_orders(const std::vector<stock_data>& stocks) {
  std::vector<order_record> orders;
  for (int k = 0; k < orders_per_stock; ++k)
    for (int s = 0; s < 100; ++s) {
      const std::int64_t first = stocks[std::size_t(s)].ticks.front().price.in_cents();
      const std::int64_t step = 2 * (k / 2);
      order_record o{};
      o.code = 600000 + s;
      o.side = k % 2 ? ORDER_SIDE_SELL : ORDER_SIDE_BUY;
      o.limit = price3::from_cents(k % 2 ? first + step : first - step);
      o.volume = 100;
      o.placed_at = with_trading_time(replay_day.to_stamp(), -60);
      o.tick_cursor = 0;
      orders.push_back(o);
    }
  return orders;
}

// --- baselines --------------------------------------------------------------

// What a replayed second must at least do for one stock.
struct bare_quote {
  std::int64_t volume = 0, amount = 0;
  price3 last{};
  book_level asks[5]{}, bids[5]{};
};

struct bare_replay {
  std::vector<std::size_t> cursor;
  std::vector<bare_quote> quote;
  explicit bare_replay(int n) : cursor(std::size_t(n), 0), quote(std::size_t(n)) {}
  void second(const std::vector<stock_data>& stocks, int t) {
    for (std::size_t s = 0; s < cursor.size(); ++s) {
      const std::vector<tick_record>& ticks = stocks[s].ticks;
      std::size_t c = cursor[s];
      if (c >= ticks.size() || int(ticks[c].time) > t) continue;
      bare_quote& q = quote[s];
      for (; c < ticks.size() && int(ticks[c].time) <= t; ++c) {
        q.volume += ticks[c].volume;
        q.amount += ticks[c].price.in_cents() * ticks[c].volume;
      }
      const tick_record& last = ticks[c - 1];
      q.last = last.price;
      std::copy(std::begin(last.asks), std::end(last.asks), q.asks);
      std::copy(std::begin(last.bids), std::end(last.bids), q.bids);
      cursor[s] = c;
      benchmark::DoNotOptimize(q);
    }
  }
};

// The orders of each stock in a plain array, with the stock's next trade
// and the same bounds the product keeps: the highest buy limit and the
// lowest sell limit of the stock, so that a trade reaching neither is
// passed over without looking at the orders.
struct bare_matching {
  struct group {
    const stock_data* stock;
    std::vector<order_record> orders;
    std::size_t cursor = 0;
    price3 highest_buy{0, 0};
    price3 lowest_sell{65535, 99};
  };
  std::vector<group> groups;
  std::mutex lock;
  bare_matching(const std::vector<stock_data>& stocks, const std::vector<order_record>& orders) {
    for (int s = 0; s < 100; ++s) groups.push_back(group{&stocks[std::size_t(s)], {}, 0});
    for (const order_record& o : orders) {
      group& g = groups[std::size_t(o.code - 600000)];
      g.orders.push_back(o);
      if (o.side == ORDER_SIDE_BUY && g.highest_buy < o.limit) g.highest_buy = o.limit;
      if (o.side == ORDER_SIDE_SELL && o.limit < g.lowest_sell) g.lowest_sell = o.limit;
    }
  }
  void second(int t) {
    std::lock_guard<std::mutex> guard(lock);  // one lock per pass
    for (group& g : groups) {
      const std::vector<tick_record>& ticks = g.stock->ticks;
      for (; g.cursor < ticks.size() && int(ticks[g.cursor].time) <= t; ++g.cursor) {
        const price3 price = ticks[g.cursor].price;
        if (!(price < g.highest_buy) && !(g.lowest_sell < price)) continue;
        for (const order_record& o : g.orders)
          if (o.side == ORDER_SIDE_BUY ? price < o.limit : price > o.limit)
            std::abort();  // never: the limits are out of reach
      }
    }
  }
};

// The same with fills: a trade that reaches a bound is compared with every
// order of its stock, a crossed one leaves the array and the bounds are
// made again. Answers how many filled.
struct bare_filling {
  struct group {
    const stock_data* stock;
    std::vector<order_record> orders;
    std::size_t cursor = 0;
    price3 highest_buy{0, 0};
    price3 lowest_sell{65535, 99};
    void bound() {
      highest_buy = price3{0, 0};
      lowest_sell = price3{65535, 99};
      for (const order_record& o : orders) {
        if (o.side == ORDER_SIDE_BUY && highest_buy < o.limit) highest_buy = o.limit;
        if (o.side == ORDER_SIDE_SELL && o.limit < lowest_sell) lowest_sell = o.limit;
      }
    }
  };
  std::vector<group> groups;
  std::mutex lock;
  std::size_t filled = 0;
  bare_filling(const std::vector<stock_data>& stocks, const std::vector<order_record>& orders) {
    for (int s = 0; s < 100; ++s) groups.push_back(group{&stocks[std::size_t(s)], {}, 0});
    for (const order_record& o : orders) groups[std::size_t(o.code - 600000)].orders.push_back(o);
    for (group& g : groups) g.bound();
  }
  void second(int t) {
    std::lock_guard<std::mutex> guard(lock);
    for (group& g : groups) {
      if (g.orders.empty()) continue;  // a stock without orders has no trade to look at
      const std::vector<tick_record>& ticks = g.stock->ticks;
      for (; g.cursor < ticks.size() && int(ticks[g.cursor].time) <= t; ++g.cursor) {
        const price3 price = ticks[g.cursor].price;
        if (!(price < g.highest_buy) && !(g.lowest_sell < price)) continue;
        const std::size_t before = g.orders.size();
        g.orders.erase(std::remove_if(g.orders.begin(), g.orders.end(),
                                      [&](const order_record& o) {
                                        return o.side == ORDER_SIDE_BUY ? price < o.limit : price > o.limit;
                                      }),
                       g.orders.end());
        filled += before - g.orders.size();
        g.bound();
      }
    }
  }
};

// --- the product --------------------------------------------------------------

void replay_seconds(benchmark::State& state, bool match) {
  for (int t = 0; t <= 14400; ++t) {
    g_now = t;
    stock_ops::refresh_all_stock();
    if (match && t < trading_close_seconds) run_matching_pass();  // 15:00:00 would cancel them
  }
  platform::recursive_guard stocks(the_module().stocks_lock);
  for (const auto& s : the_module().stocks.loaded())
    if (s->header.ticks_so_far != s->tick_count()) state.SkipWithError("the replay did not reach the last tick");
}

void bm_replay_day(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    list_stocks(n);
    state.ResumeTiming();
    replay_seconds(state, false);
  }
}

void bm_bare_replay_day(benchmark::State& state) {
  const int n = int(state.range(0));
  const market& w = world();
  for (auto _ : state) {
    bare_replay bare(n);
    for (int t = 0; t <= 14400; ++t) bare.second(w.stocks, t);
  }
}

void bm_matching_day(benchmark::State& state) {
  list_stocks(100);
  database_module_state& m = the_module();
  const std::vector<order_record> orders = resting_orders(orders_per_stock);
  for (auto _ : state) {
    state.PauseTiming();
    m.pending_orders = orders;
    state.ResumeTiming();
    for (int t = 0; t < 14400; ++t) {
      g_now = t;
      run_matching_pass();
    }
  }
  if (m.pending_orders.size() != orders.size()) state.SkipWithError("an order filled");
  m.pending_orders.clear();
}

void bm_bare_matching_day(benchmark::State& state) {
  const market& w = world();
  const std::vector<order_record> orders = resting_orders(orders_per_stock);
  for (auto _ : state) {
    state.PauseTiming();
    bare_matching bare(w.stocks, orders);
    state.ResumeTiming();
    for (int t = 0; t < 14400; ++t) bare.second(t);
  }
}

std::size_t g_bare_filled = 0, g_product_filled = 0;

void bm_filling_day(benchmark::State& state) {
  list_stocks(100);
  database_module_state& m = the_module();
  const std::vector<order_record> orders = crossing_orders(world().stocks);
  for (auto _ : state) {
    state.PauseTiming();
    m.pending_orders = orders;
    state.ResumeTiming();
    for (int t = 0; t < 14400; ++t) {
      g_now = t;
      run_matching_pass();
    }
  }
  g_product_filled = orders.size() - m.pending_orders.size();
  if (g_product_filled == 0) state.SkipWithError("no order filled");
  m.pending_orders.clear();
}

void bm_bare_filling_day(benchmark::State& state) {
  const market& w = world();
  const std::vector<order_record> orders = crossing_orders(w.stocks);
  for (auto _ : state) {
    state.PauseTiming();
    bare_filling bare(w.stocks, orders);
    state.ResumeTiming();
    for (int t = 0; t < 14400; ++t) bare.second(t);
    g_bare_filled = bare.filled;
  }
}

void bm_in_memory_replay(benchmark::State& state) {
  database_module_state& m = the_module();
  const std::vector<order_record> orders = resting_orders(orders_per_stock);
  for (auto _ : state) {
    state.PauseTiming();
    list_stocks(100);
    m.pending_orders = orders;
    state.ResumeTiming();
    replay_seconds(state, true);
  }
  if (m.pending_orders.size() != orders.size()) state.SkipWithError("an order filled");
  m.pending_orders.clear();
}

void bm_bare_in_memory_replay(benchmark::State& state) {
  const market& w = world();
  const std::vector<order_record> orders = resting_orders(orders_per_stock);
  for (auto _ : state) {
    state.PauseTiming();
    bare_replay quotes(100);
    bare_matching matching(w.stocks, orders);
    state.ResumeTiming();
    for (int t = 0; t <= 14400; ++t) {
      quotes.second(w.stocks, t);
      matching.second(t);
    }
  }
}

// The replay clock's view of the database for a trading day in memory.
class bench_driver final : public replay_driver {
 public:
  int run_mode() override { return 2; }
  bool current_day(date_stamp* out) override {
    *out = replay_day.to_stamp();
    return true;
  }
  void free_stocks() override {}  // the day's stocks are listed beforehand
  void refresh_stocks() override { stock_ops::refresh_all_stock(); }
  bool account_write_waiting() override { return false; }
  bool has_pending_orders() override {
    platform::recursive_guard guard(the_module().orders_lock);
    return !the_module().pending_orders.empty();
  }
  void run_matching() override { run_matching_now(); }
  void broadcast(int) override {}
  int set_run_mode(int, date_stamp*) override { return 0; }
  void restore_account_day(date_stamp*) override {}
  void ensure_loaded(stock_handle*) override {}
  int next_trade_time(stock_handle*) override { return 0; }
  void moment_settled() override {}
  bool period_first_day() override { return false; }
};

void speed_max_day(benchmark::State& state, int orders) {
  database_module_state& m = the_module();
  const std::vector<order_record> resting = resting_orders(1);
  g_now = 0;  // what the worker's own passes see between the days (not 15:00:00)
  start_matching_worker();
  for (auto _ : state) {
    state.PauseTiming();
    list_stocks(100);
    m.pending_orders.assign(resting.begin(), resting.begin() + orders);
    bench_driver driver;
    replay_clock clock(&driver);
    g_clock = &clock;  // the clock starts the day on the seek
    state.ResumeTiming();
    if (!clock.seek(trading_close_seconds - 1)) state.SkipWithError("the clock did not move");
    state.PauseTiming();
    g_clock = nullptr;
    state.ResumeTiming();
  }
  stop_matching_worker();
  if (m.pending_orders.size() != std::size_t(orders)) state.SkipWithError("an order filled");
  m.pending_orders.clear();
}

void bm_speed_max_with_orders(benchmark::State& state) { speed_max_day(state, 10); }
void bm_speed_max_without_orders(benchmark::State& state) { speed_max_day(state, 0); }

}  // namespace

int main(int argc, char** argv) {
  for (int r = 0; r < rounds; ++r) {
    const std::string round = "/round:" + std::to_string(r + 1);
    for (int n : {10, 100, 300}) {
      const std::string size = "_" + std::to_string(n);
      benchmark::RegisterBenchmark(("bare_replay_day" + size + round).c_str(), bm_bare_replay_day)
          ->Arg(n)->Iterations(1)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("replay_day" + size + round).c_str(), bm_replay_day)
          ->Arg(n)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("bare_matching_day" + round).c_str(), bm_bare_matching_day)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("matching_day" + round).c_str(), bm_matching_day)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare_filling_day" + round).c_str(), bm_bare_filling_day)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("filling_day" + round).c_str(), bm_filling_day)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare_in_memory_replay" + round).c_str(), bm_bare_in_memory_replay)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("in_memory_replay" + round).c_str(), bm_in_memory_replay)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    // A day at full speed takes a few milliseconds: ten of them a round, so
    // that one descheduling does not decide the round.
    benchmark::RegisterBenchmark(("speed_max_without_orders" + round).c_str(), bm_speed_max_without_orders)
        ->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("speed_max_with_orders" + round).c_str(), bm_speed_max_with_orders)
        ->Iterations(10)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const market& w = world();
  std::size_t shared = 0;
  for (std::size_t i = 1; i < w.stocks[0].ticks.size(); ++i) shared += w.stocks[0].ticks[i].time == w.stocks[0].ticks[i - 1].time;
  std::printf("replay: %zu trades a stock a day (%.0f%% sharing a second), %zu trades over 100 stocks\n",
              w.stocks[0].ticks.size(), 100.0 * double(shared) / double(w.stocks[0].ticks.size()), w.ticks_of_100);
  best_time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  int missing = 0;
  auto best = [&](const std::string& name, double* out) {
    auto it = reporter.best.find(name);
    if (it == reporter.best.end() || it->second <= 0) {
      ++missing;
      return false;
    }
    *out = it->second;
    return true;
  };
  auto report = [](const char* what, double ratio, double target) {
    std::printf("ratio %s: %.2f (target <= %.2f) %s\n", what, ratio, target, ratio <= target ? "ok" : "ABOVE TARGET");
  };
  double a = 0, b = 0, c = 0, d = 0;
  if (best("replay_day_100", &a) && best("bare_replay_day_100", &b)) report("replay_day / bare replay (100 stocks)", a / b, 3);
  if (best("replay_day_10", &a) && best("replay_day_300", &b) && best("bare_replay_day_10", &c) &&
      best("bare_replay_day_300", &d)) {
    const double product = (b / 300) / (a / 10), baseline = (d / 300) / (c / 10);
    std::printf("per-stock time 300 against 10 stocks: product %.2f, baseline %.2f\n", product, baseline);
    report("scaling product / baseline", product / baseline, 1.3);
  }
  if (best("matching_day", &a) && best("bare_matching_day", &b)) report("matching_day / bare matching", a / b, 2);
  if (best("filling_day", &a) && best("bare_filling_day", &b)) {
    std::printf("orders that fill: %zu of %d filled (the baseline: %zu)\n", g_product_filled, 100 * orders_per_stock,
                g_bare_filled);
    report("matching_day with fills / bare matching with fills", a / b, 2);
  }
  if (best("in_memory_replay", &a) && best("bare_in_memory_replay", &b)) {
    std::printf("in-memory replay: %.1f million trades a second (baseline %.1f)\n", double(w.ticks_of_100) / a / 1e6,
                double(w.ticks_of_100) / b / 1e6);
    report("in_memory_replay / bare", a / b, 3);
  }
  if (best("speed_max_with_orders", &a) && best("speed_max_without_orders", &b))
    report("speed max day with 10 orders / without", a / b, 1.5);
  if (missing) std::printf("%d figure(s) not available (a benchmark was filtered out or failed)\n", missing);
  return missing ? 1 : 0;
}
