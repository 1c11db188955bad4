// The account's writes on disk, each figure against the floor of the same
// durable writes done alone, measured in the same run (interleaved in
// rounds; the best round of each counts). The account is a real one in a
// scratch program directory on the disk TMPDIR names, in trading mode.
//
//   place        one buy placed through submit_order: a change of three
//                files (settings, orders, moment), so the journal's intent,
//                three replacements and the intent's removal, each synced.
//                Floor: those five durable writes of the same bytes.
//                Target <= 1.5x.
//   cancel_1000  the 15:00 cancellation of 1,000 pending orders (the day
//                end's cancel_all_orders with the moment written) against
//                the cancellation of one order: one change however many
//                orders go. Target <= 1.5x.
//   day_1000     a day's account work with 1,000 orders: each placed through
//                the real path, then the 15:00 cancellation. Floor: the day
//                without orders (its cancellation of nothing) plus the
//                durable writes 1,000 placements must make. Target <= 1.5x.
#include <benchmark/benchmark.h>

#include "bench/best_time_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/account/account_change.h"
#include "database/account/account_files.h"
#include "database/account/account_journal.h"
#include "database/account/account_resume.h"
#include "database/account/matching_worker.h"
#include "database/account/order_book.h"
#include "database/calendar/run_mode.h"
#include "database/tests/order_world_writer.h"
#include "platform/durable_file.h"

namespace {

constexpr int rounds = 3;
constexpr int day_orders = 1000;

order_record resting_buy() {
  // 0.01 is never reached (the price stays between 9.60 and 10.40), and
  // 1,000 of them reserve little of the cash.
  return make_order(order_world_codes[0], ORDER_SIDE_BUY, price3::from_cents(1), 100);
}

bool place_one() {
  order_record o = resting_buy();
  return submit_order(&o, ORDER_ACTION_PLACE);
}

void cancel_everything() {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  account_change change;
  cancel_all_orders();
  save_account_moment();
  change.commit();
}

// The journal's intent and files of a placement when `pending` orders are
// already there: what the floor writes.
std::vector<journal_op> placement_ops(std::size_t pending) {
  std::vector<journal_op> ops(3);
  ops[0].file = account_files::settings;
  ops[0].data.assign(sizeof(account_settings), 's');
  ops[1].file = account_files::orders;
  ops[1].data.assign((pending + 1) * sizeof(order_record), 'o');
  ops[2].file = account_files::moment;
  ops[2].data.assign(sizeof(account_moment), 'm');
  return ops;
}

// The durable writes of one journaled change, done alone.
void floor_change(const std::string& dir, const std::vector<journal_op>& ops) {
  const std::string intent = encode_journal(ops);
  if (platform::replace_file_checked(dir + "journal_floor.db", intent.data(), intent.size())) std::abort();
  for (const journal_op& op : ops)
    if (apply_journal_op(op, dir + op.file + "_floor.db")) std::abort();
  if (platform::remove_file_durably(dir + "journal_floor.db")) std::abort();
}

int print_message(void*, const char* caption, const char* text, unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return platform::IDOK;
}

std::string data_dir() { return the_module().store.data_directory(); }

void bm_place(benchmark::State& state) {
  for (auto _ : state)
    if (!place_one()) state.SkipWithError("a placement was refused");
  cancel_everything();  // the loop's end stopped the timing
}

void bm_floor_place(benchmark::State& state) {
  const std::string dir = data_dir();
  const std::vector<journal_op> ops = placement_ops(0);
  for (auto _ : state) floor_change(dir, ops);
}

void cancel_of(benchmark::State& state, int orders) {
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < orders; ++i)
      if (!place_one()) state.SkipWithError("a placement was refused");
    state.ResumeTiming();
    cancel_everything();
  }
  if (!the_module().pending_orders.empty()) state.SkipWithError("orders were left");
}

void bm_cancel_1000(benchmark::State& state) { cancel_of(state, day_orders); }
void bm_cancel_1(benchmark::State& state) { cancel_of(state, 1); }

void day_of(benchmark::State& state, int orders) {
  for (auto _ : state) {
    for (int i = 0; i < orders; ++i)
      if (!place_one()) state.SkipWithError("a placement was refused");
    cancel_everything();
  }
}

void bm_day_1000(benchmark::State& state) { day_of(state, day_orders); }
void bm_day_0(benchmark::State& state) { day_of(state, 0); }

void bm_floor_day_placements(benchmark::State& state) {
  const std::string dir = data_dir();
  std::vector<std::vector<journal_op>> ops;
  for (int i = 0; i < day_orders; ++i) ops.push_back(placement_ops(std::size_t(i)));
  for (auto _ : state)
    for (const auto& change : ops) floor_change(dir, change);
}

}  // namespace

int main(int argc, char** argv) {
  // A scratch program directory: the account, the order world's daily files.
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/tarsel-account-bench-XXXXXX";
  if (!mkdtemp(dir.data())) return 1;
  dir += '/';
  std::filesystem::create_directories(dir + "data");
  if (std::FILE* f = std::fopen((dir + "data_local.txt").c_str(), "w")) std::fclose(f);
  setenv("TARSEL_PROGRAM_DIR", dir.c_str(), 1);
  order_world_writer world;
  // What the account tells the person goes to the log: a refusal explains itself.
  platform::set_message_presenter(&print_message, nullptr);
  if (!write_order_world_files(&world.host)) return 1;
  world.schedule.set(order_world_moment(1800));
  date_stamp day = order_world_moment(0);
  if (set_run_mode(RUN_MODE_TRADING, &day) != 0 && the_module().run.run_mode.load() != RUN_MODE_TRADING) {
    std::printf("trading mode could not start\n");
    return 1;
  }

  for (int r = 0; r < rounds; ++r) {
    const std::string round = "/round:" + std::to_string(r + 1);
    benchmark::RegisterBenchmark(("floor_place" + round).c_str(), bm_floor_place)
        ->Iterations(200)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("place" + round).c_str(), bm_place)->Iterations(200)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("cancel_1" + round).c_str(), bm_cancel_1)
        ->Iterations(20)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("cancel_1000" + round).c_str(), bm_cancel_1000)
        ->Iterations(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("day_0" + round).c_str(), bm_day_0)->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("floor_day_placements" + round).c_str(), bm_floor_day_placements)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("day_1000" + round).c_str(), bm_day_1000)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  best_time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (matching_worker_running()) stop_matching_worker();  // trading mode started it
  std::filesystem::remove_all(dir);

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
  double a = 0, b = 0, c = 0;
  if (best("place", &a) && best("floor_place", &b)) {
    std::printf("placement: %.3f ms (floor of its syncs and renames %.3f ms)\n", a * 1e3, b * 1e3);
    report("placement / its durable writes alone", a / b, 1.5);
  }
  if (best("cancel_1000", &a) && best("cancel_1", &b)) {
    std::printf("15:00 cancellation: 1,000 orders %.3f ms, one order %.3f ms\n", a * 1e3, b * 1e3);
    report("cancellation of 1,000 orders / of one", a / b, 1.5);
  }
  if (best("day_1000", &a) && best("day_0", &b) && best("floor_day_placements", &c)) {
    std::printf("a day's account work: 1,000 orders %.1f ms, none %.1f ms, 1,000 placements' writes alone %.1f ms\n",
                a * 1e3, b * 1e3, c * 1e3);
    report("day with 1,000 orders / (day without + their writes alone)", a / (b + c), 1.5);
  }
  if (missing) std::printf("%d figure(s) not available (a benchmark was filtered out or failed)\n", missing);
  return missing ? 1 : 0;
}
