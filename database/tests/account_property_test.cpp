// The account under seeded random sequences of what a trader does: place
// and cancel orders, let the replay run, end days (an ex-rights day and a
// suspension among them), change settings, kill and restart the program,
// stop it at any durable step of a placement, a pass or a day end (with a
// power loss too) and restart it, reset. After every step the money balances to the cent: cash is the
// initial cash plus the proceeds of the sells less the cost of the buys
// recorded since the last reset, available cash plus what the pending buys
// hold back is the cash, and every position's sellable volume lies between
// 0 and its total. A failing run names its seed and step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "database/account/account_check.h"
#include "database/account/account_notices.h"
#include "database/account/account_operations.h"
#include "database/account/account_resume.h"
#include "database/account/apply_fill.h"
#include "database/calendar/calendar_state.h"
#include "database/account/day_handlers.h"
#include "database/account/matching_pass.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/account/order_book.h"
#include "database/calendar/run_mode.h"
#include "database/calendar/run_state.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/account_world.h"
#include "database/tests/stock_scenario.h"
#include "database/trading_seconds.h"
#include "platform/file_faults.h"

namespace {

using namespace stock_fixture;

const day_date first = day_date::make(2009, 3, 2);
const day_date suspended = day_date::make(2009, 3, 10);  // 000001 has no data
const day_date ex_day = day_date::make(2009, 3, 12);     // 600000 goes ex-rights
const std::int32_t codes[] = {1, 600000, 399001};

void write_market(stock_world& world) {
  world.markets.markets = {{1, 1}, {600000, 2}, {399001, 3}};
  const std::vector<day_date> calendar = stock_fixture::weekdays(first, day_date::make(2009, 3, 31));
  world.set_calendar(calendar);
  for (std::int32_t code : codes) {
    const std::string text = code_text(code);
    std::vector<daily_record> daily_bars;
    std::vector<five_minute_record> bars;
    for (day_date d : calendar) {
      if (code == 1 && d == suspended) continue;
      std::vector<tick_record> ticks = stock_scenario::ticks_of(text.c_str(), d);
      world.files.ticks(text.c_str(), d, ticks);
      daily_bars.push_back(daily_bar_of(d, ticks));
      bars.push_back(five_minute_bars_of(d, ticks));
    }
    world.files.daily(text.c_str(), 2009, daily_bars);
    world.files.five_minute(text.c_str(), 2009, 3, bars);
  }
  world.files.actions("600000", {action(ex_day, EX_DIVIDE, 2.0)});
  world.set_replay(first, 9, 30, 0);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct account_run {
  explicit account_run(stock_world& w, unsigned seed) : world(w), random(seed) {}

  database_module_state& m = the_module();
  stock_world& world;
  std::mt19937 random;
  std::size_t history_base = 0;  // history records before the last reset
  int transfer_fees_paid = 0;     // trades of the history with a transfer fee, at the last check
  int minimums_paid = 0;          // trades charged the minimum commission above what the rate gives
  // The most of each that one check saw: the history can shrink (a deletion,
  // a new period), so the last check alone may see none of a run's fees.
  int most_transfer_fees_seen = 0;
  int most_minimums_seen = 0;
  int now = 0;                   // trading seconds of the replay day

  int pick(int n) { return int(random() % unsigned(n)); }
  date_stamp day() { return date_of_index(the_module().calendar.index.load()); }
  void set_time(int t) {
    now = t;
    world.set_moment(with_trading_time(day(), t));
  }

  // Trading mode entered as the replay clock does it: the account's day
  // restored, trading begun, the day started and resumed where it stood.
  void enter_trading() {
    date_stamp restored{};
    restore_account_day(&restored);
    stock_ops::free_all_fenshi_stock();
    set_time(0);
    set_run_mode(RUN_MODE_TRADING, &restored);
    // The passes run here, in step with the test, instead of on the worker
    // (which set_run_mode started and whose start reconciled the cash).
    stop_matching_worker();
    run_day_start_once();
    set_time(std::max(0, trading_seconds_of(restored)));
  }
  void kill_and_restart() {
    stop_matching_worker();
    the_module().run.run_mode = RUN_MODE_NONE;
    // What a new process has: nothing in memory.
    m.pending_orders.clear();
    m.settings = default_account_settings(0);
    m.day_start_index = no_day_start_index;
    m.t_plus_one_fixed_for = no_day_start_index;
    enter_trading();
  }
  // The program stopped at one of the durable steps of what it does next,
  // what was not flushed lost too when `power_loss`, then started again:
  // the restore finishes or drops the interrupted change.
  void stop_at_a_write(bool power_loss) {
    namespace faults = platform::file_faults;
    faults::fail_from_step(faults::steps_taken() + 1 + pick(16), EIO);
    const int r = pick(3);
    if (r == 0) {
      place(ORDER_SIDE_BUY);
    } else if (r == 1) {
      set_time(std::min(trading_close_seconds - 1, now + 1 + pick(1200)));
      run_matching_pass();
    } else {
      end_day();
    }
    faults::fail_from_step(0, 0);
    if (power_loss) faults::lose_unflushed();
    // A new process: no waiting change, no queued message, the account to
    // be restored from its files.
    m.memory_after_write.reset();
    m.write_message.clear();
    m.store.set_user("prop");
    m.session.open = false;
    {
      account_notices::queue& q = account_notices::the_queue();
      std::lock_guard<std::mutex> guard(q.lock);
      q.waiting.clear();
    }
    kill_and_restart();
  }
  void end_day() {
    set_time(trading_close_seconds);
    run_matching_pass();
    close_trading_day();
    stock_ops::free_all_fenshi_stock();
    set_time(0);
    run_day_start_once();
  }

  void place(std::int32_t side) {
    order_record o{};
    o.code = codes[pick(3)];
    o.side = side;
    const std::int64_t price = stock_ops::get_price_now(o.code).in_cents();
    o.limit = price3::from_cents(std::max<std::int64_t>(1, price + pick(21) - 10));
    o.volume = 100 * (1 + pick(side == ORDER_SIDE_BUY ? 40 : 15));
    submit_order(&o, ORDER_ACTION_PLACE);
  }
  void cancel() {
    int count = 0;
    order_record* orders = account_ops::get_pending_orders(&count);
    if (count > 0) submit_order(&orders[pick(count)], ORDER_ACTION_CANCEL);
    std::free(orders);
  }
  // The broker's costs: a common broker's, none, or any within range.
  void change_costs() {
    const cost_settings before = m.costs;
    const int k = pick(3);
    const cost_settings next = k == 0 ? broker_costs
                               : k == 1 ? no_broker_costs
                                        : cost_settings{std::int32_t(pick(3000)), std::int32_t(pick(300)),
                                                        std::uint8_t(pick(2))};
    const bool pending = !m.pending_orders.empty();
    account_ops::set_cost_settings(&next);
    cost_settings after{};
    account_ops::get_cost_settings(&after);
    if (pending && (after.min_commission != before.min_commission ||
                    after.transfer_fee_rate != before.transfer_fee_rate || after.fees_by_date != before.fees_by_date))
      ADD_FAILURE() << "a cost changed under pending orders";
  }
  void change_settings() {
    if (pick(3) == 0) return change_costs();
    account_settings s{};
    account_ops::get_settings(&s);
    const account_settings before = s;
    if (pick(2)) s.t_plus_one = std::uint8_t(1 - s.t_plus_one);
    else s.commission_rate = 5 + pick(30);
    const bool pending = !m.pending_orders.empty();
    account_ops::set_settings(&s);
    account_settings after{};
    account_ops::get_settings(&after);
    if (pending && after.commission_rate != before.commission_rate) ADD_FAILURE() << "a rate changed under pending orders";
  }

  // The restore of the files as they are now, and of a copy with one of
  // them broken in a way this state makes sure is a mismatch (or a link in
  // place of a file): the first accepted, the second refused naming the
  // file. The files are put back as they were.
  void restore_damaged_copy() {
    namespace fs = std::filesystem;
    platform::recursive_guard guard(m.orders_lock);
    const std::vector<day_date>& calendar = the_module().calendar.days;
    const account_check_result sound = check_account_files(m.store, "prop", calendar, {}, false);
    ASSERT_TRUE(sound.damaged.empty()) << damage_message(sound) << "\n after" << steps_so_far() << "\n current day "
                                       << +m.settings.current_day << " calendar " << the_module().calendar.index.load();

    std::vector<trade_record> today;
    m.store.read_today_trades(&today);
    account_moment moment{};
    const bool has_moment = m.store.read_moment(&moment);
    bool buys = false, sells = false;
    for (const order_record& o : m.pending_orders) (o.side == ORDER_SIDE_BUY ? buys : sells) = true;
    struct breakage {
      const char* kind;
      std::string bytes;  // the file's content while broken; "<link>": a link to another user's file
      const char* named;  // the file the refusal names
    };
    std::vector<breakage> choices;
    account_settings s = m.settings;
    s.available_cash -= 1;
    choices.push_back({"setting", std::string(reinterpret_cast<const char*>(&s), sizeof s), "setting"});
    // Lost buys show in the available cash, which they held back.
    if (buys) choices.push_back({"oders", std::string(), "setting"});
    if (sells) choices.push_back({"stock", std::string(), "stock"});
    if (has_moment && !today.empty()) {
      account_moment early = moment;
      early.moment = with_trading_time(today.back().filled_at, trading_seconds_of(today.back().filled_at) - 1);
      if (trading_seconds_of(today.back().filled_at) > 0)
        choices.push_back({"moment", std::string(reinterpret_cast<const char*>(&early), sizeof early), "moment"});
    }
    choices.push_back({"histrade", "<link>", "histrade"});
    const breakage& b = choices[std::size_t(pick(int(choices.size())))];

    const std::string path = m.store.file_path(b.kind);
    const std::string kept = path + ".kept";
    const bool existed = fs::exists(path);
    if (existed) fs::rename(path, kept);
    if (b.bytes == "<link>") {
      write_bytes(m.store.file_path_of("other", b.kind), "another user's");
      fs::create_symlink(m.store.file_path_of("other", b.kind), path);
    } else {
      write_bytes(path, b.bytes);
    }
    const account_check_result broken = check_account_files(m.store, "prop", calendar, {}, false);
    fs::remove(path);
    if (existed) fs::rename(kept, path);
    ASSERT_FALSE(broken.damaged.empty()) << "broken " << b.kind;
    EXPECT_EQ(broken.damaged.front().file, std::string(b.named) + "_prop.db") << damage_message(broken);
    ASSERT_TRUE(check_account_files(m.store, "prop", calendar, {}, false).damaged.empty());
  }

  // The steps taken so far, named, for the failure of a later one.
  std::vector<std::string> taken;
  std::string steps_so_far() const {
    std::string text;
    for (std::size_t i = taken.size() > 40 ? taken.size() - 40 : 0; i < taken.size(); ++i) text += " " + taken[i];
    return text;
  }

  void step() {
    const int r = pick(100);
    static const std::pair<int, const char*> names[] = {{30, "buy"},    {45, "sell"},  {55, "cancel"},
                                                        {78, "play"},   {86, "close"}, {93, "settings"},
                                                        {94, "kill"},   {96, "broken"}, {99, "stop"},
                                                        {100, "reset"}};
    for (const auto& [below, name] : names)
      if (r < below) {
        taken.push_back(std::string(name) + "@" + std::to_string(the_module().calendar.index.load()));
        break;
      }
    if (r < 30) {
      place(ORDER_SIDE_BUY);
    } else if (r < 45) {
      place(ORDER_SIDE_SELL);
    } else if (r < 55) {
      cancel();
    } else if (r < 78) {
      set_time(std::min(trading_close_seconds - 1, now + 1 + pick(1200)));
      run_matching_pass();
    } else if (r < 86) {
      end_day();
    } else if (r < 93) {
      change_settings();
    } else if (r < 94) {
      kill_and_restart();
    } else if (r < 96) {
      restore_damaged_copy();
    } else if (r < 99) {
      stop_at_a_write(pick(2) == 0);
    } else {
      account_ops::reset_account();
      std::vector<trade_record> history;
      m.store.read_history(0, UINT32_MAX, &history);
      history_base = history.size();
      enter_trading_again_after_reset();
    }
  }
  void enter_trading_again_after_reset() {
    stop_matching_worker();
    the_module().run.run_mode = RUN_MODE_NONE;
    enter_trading();
  }

  // Whether a trade's commission is more than any rate of the run gives
  // (at most 34/10000): the minimum was charged.
  static bool t_commission_above_rate(const trade_record& t) {
    const std::int64_t value = t.fill_price.in_cents() * std::int64_t(t.volume);
    return std::int64_t(t.commission) * 10000 > value * 35;
  }

  // The invariants, from the account's files and its memory.
  void check(unsigned seed, int at) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(at));
    platform::recursive_guard guard(m.orders_lock);
    account_settings s{};
    ASSERT_TRUE(m.store.read_settings(&s));
    ASSERT_EQ(s.cash, m.settings.cash);
    ASSERT_EQ(s.available_cash, m.settings.available_cash);

    std::vector<trade_record> history;
    m.store.read_history(0, UINT32_MAX, &history);
    std::vector<std::int32_t> fees;
    m.store.read_history_fees(&fees);
    ASSERT_EQ(fees.size(), history.size());
    // Each trade's cash change from its parts: price x volume, the
    // commission, the stamp tax and the transfer fee; its amount is the
    // change's size.
    std::int64_t expected = 10'000'000;
    for (std::size_t i = history_base; i < history.size(); ++i) {
      const trade_record& t = history[i];
      const std::int64_t value = t.fill_price.in_cents() * std::int64_t(t.volume);
      const std::int64_t charges = std::int64_t(t.commission) + t.stamp_tax + fees[i];
      const std::int64_t delta = t.side == ORDER_SIDE_SELL ? value - charges : -(value + charges);
      ASSERT_EQ(std::int64_t{t.amount}, delta < 0 ? -delta : delta) << "trade " << i;
      expected += delta;
    }
    transfer_fees_paid = 0;
    minimums_paid = 0;
    for (std::size_t i = 0; i < history.size(); ++i) {
      if (fees[i] > 0) ++transfer_fees_paid;
      if (t_commission_above_rate(history[i])) ++minimums_paid;
    }
    most_transfer_fees_seen = std::max(most_transfer_fees_seen, transfer_fees_paid);
    most_minimums_seen = std::max(most_minimums_seen, minimums_paid);
    ASSERT_EQ(s.cash, expected);

    cost_settings costs{};
    m.store.read_costs(&costs);
    ASSERT_EQ(+costs.min_commission, +m.costs.min_commission);
    std::int64_t reserved = 0;
    for (const order_record& o : m.pending_orders) reserved += cash_held_by(o, s, costs);
    ASSERT_EQ(s.available_cash + reserved, s.cash);

    std::vector<position_record> positions;
    m.store.read_positions(&positions, m.t_plus_one_in_force);
    for (const position_record& p : positions) {
      ASSERT_GT(+p.total_volume, 0);
      ASSERT_GE(+p.available_volume, 0);
      ASSERT_LE(+p.available_volume, +p.total_volume);
      ASSERT_NE(+p.code, 399001);  // an index is never bought
    }
  }
};

TEST(account_property, random_sequences_keep_the_account_balanced_to_the_cent) {
  setenv("TARSEL_TEST_POWER_LOSS", "1", 1);  // before the first durable step: lose_unflushed needs it
  const char* env = std::getenv("TARSEL_PROPERTY_SEED");
  const unsigned base = env ? unsigned(std::strtoul(env, nullptr, 10)) : 20261220u;
  const int steps = 1000;
#if defined(__SANITIZE_THREAD__)
  const unsigned seeds = 1;  // about ten times slower under ThreadSanitizer
#else
  const unsigned seeds = 3;
#endif
  int transfer_fees_seen = 0, minimums_seen = 0;
  for (unsigned seed = base; seed < base + seeds; ++seed) {
    stock_world world;
    write_market(world);
    the_module().store.set_user("prop");
    the_module().pending_orders.clear();
    the_module().settings = default_account_settings(0);
    the_module().costs = no_broker_costs;
    account_settings start = default_account_settings(0);  // the period starts on the first day
    start.period_days = 6;
    the_module().store.write_settings(start);
    account_run run(world, seed);
    run.enter_trading();
    for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) {
      run.step();
      run.check(seed, i);
    }
    stop_matching_worker();
    the_module().run.run_mode = RUN_MODE_NONE;
    the_module().pending_orders.clear();
    if (::testing::Test::HasFatalFailure()) return;
    transfer_fees_seen += run.most_transfer_fees_seen;
    minimums_seen += run.most_minimums_seen;
  }
  // The broker's costs were charged, not only set. Over all the seeds: the
  // replayed 2010 is before the exchanges' transfer fee, so only a random
  // rate without costs by date charges one, and a single seed (its fills
  // timed by the matching worker) may see none.
  // (The one seed of the thread-sanitizer build is too few to count on.)
  if (seeds > 1) {
    EXPECT_GT(transfer_fees_seen, 0);
    EXPECT_GT(minimums_seen, 0);
  }
}

}  // namespace
