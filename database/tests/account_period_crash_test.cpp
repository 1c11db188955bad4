// The scripted trading period (account_period_writer) stopped at each of its
// durable steps in turn, with and without a power loss there, and killed
// at random moments: after each stop the restore finds the account whole.
//   - cash is the starting cash plus sales less purchases recorded since,
//     and positions are the net traded volume of each code (or the reset
//     account, whole);
//   - available cash is cash less what the pending buys reserve, and every
//     pending sell is covered by shares held;
//   - the moment is not before any of the day's fills;
//   - each fund point has its date, one per closed day.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "database/account/account_check.h"
#include "database/account/apply_fill.h"
#include "database/account/leftover_files.h"
#include "database/tests/account_period_world.h"
#include "database/trading_seconds.h"
#include "database/tests/recording_modules.h"
#include "platform/clock.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

extern char** environ;

namespace {

class period_crash : public ::testing::Test {
 public:
  void SetUp() override {
    setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir / "data");
    dir.write("data_local.txt", "");
    host.set_module(MODULE_SIGNIN, &user);
    ASSERT_TRUE(write_period_world_files(&host));
    database_module_state& m = the_module();
    m.host = &host;
    m.store.set_user("crash");
    the_module().calendar.days = weekdays(day_date::make(2008, 2, 1), day_date::make(2008, 3, 31));
  }
  void TearDown() override {
    the_module().host = nullptr;
    the_module().store.set_user(std::string());
    unsetenv("TARSEL_PROGRAM_DIR");
  }

  // Starts the writer on a fresh account with `env` added; answers its pid.
  pid_t start_writer(const std::vector<std::string>& env) {
    prepare_period_account(dir / "data", the_module().store);
    std::filesystem::remove(dir / "done");
    const std::string writer = test_support::test_bin_dir() + "account_period_writer";
    std::vector<std::string> strings;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TARSEL_TEST_", 0) != 0) strings.push_back(*e);
    for (const std::string& e : env) strings.push_back(e);
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(writer.c_str()), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv, envp.data()), 0) << writer;
    return pid;
  }
  static int wait_for(pid_t pid) {
    if (pid <= 0) return -1;  // never waitpid(-1): it would wait for any child
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // The restore's first step, then the checks. Answers whether the script
  // had got as far as its reset.
  bool check_restored() {
    account_store& store = the_module().store;
    // What opening the account does first, with its lock held: the new
    // files of replacements a kill interrupted go, nobody else's.
    clear_leftover_files(store.data_directory(), "crash");
    for (const auto& e : std::filesystem::directory_iterator(dir / "data"))
      EXPECT_EQ(e.path().filename().string().find(".part."), std::string::npos) << e.path();
    EXPECT_NE(store.recover_journal(), account_store::recovery::failed);
    EXPECT_FALSE(std::filesystem::exists(store.file_path("journal")));
    // The account's own check accepts what any stop left.
    const account_check_result checked = check_account_files(store, "crash", the_module().calendar.days, {}, false);
    EXPECT_TRUE(checked.damaged.empty()) << damage_message(checked);
    account_settings s{};
    EXPECT_TRUE(store.read_settings(&s));
    std::vector<order_record> orders;
    store.read_orders(&orders);
    std::vector<position_record> positions;
    store.read_positions(&positions, true);
    std::vector<trade_record> history, today;
    store.read_history(0, 0xffffffff, &history);
    store.read_today_trades(&today);
    std::vector<fund_date_record> dates;
    store.read_fund_dates(&dates);
    const int points = store.read_fund_curve(nullptr);
    account_moment moment{};
    const bool has_moment = store.read_moment(&moment);

    const account_settings start = period_world_start_settings();
    const bool reset = s.cash == start.cash && s.available_cash == start.cash && orders.empty() &&
                       positions.empty() && today.empty() && points == 0 && dates.empty() && !has_moment &&
                       !history.empty();
    SCOPED_TRACE("cash " + std::to_string(s.cash) + " available " + std::to_string(s.available_cash) + " orders " +
                 std::to_string(orders.size()) + " positions " + std::to_string(positions.size()) + " today " +
                 std::to_string(today.size()) + " points " + std::to_string(points) + " dates " +
                 std::to_string(dates.size()) + " moment " + std::to_string(has_moment) + " history " +
                 std::to_string(history.size()));
    if (!reset) {
      std::int64_t cash = start.cash;
      std::map<std::int32_t, std::int64_t> net;
      for (const trade_record& t : history) {
        const bool buy = t.side == ORDER_SIDE_BUY;
        cash += buy ? -t.amount : t.amount;
        net[std::int32_t{t.code}] += buy ? t.volume : -t.volume;
      }
      EXPECT_EQ(+s.cash, cash) << "cash against the recorded trades";
      std::map<std::int32_t, std::int64_t> held;
      for (const position_record& p : positions) held[std::int32_t{p.code}] += p.total_volume;
      for (auto& [code, volume] : net)
        if (volume != 0) {
          EXPECT_EQ(held[code], volume) << "position of " << code;
        }
      for (auto& [code, volume] : held) EXPECT_EQ(net[code], volume) << "position of " << code;

      std::int64_t reserved = 0;
      std::map<std::int32_t, std::int64_t> selling;
      for (const order_record& o : orders) {
        if (o.side == ORDER_SIDE_BUY) reserved += buy_reservation_of(o, s);
        if (o.side == ORDER_SIDE_SELL) selling[std::int32_t{o.code}] += o.volume;
      }
      EXPECT_EQ(s.cash - s.available_cash, reserved) << "available cash against the pending buys";
      for (auto& [code, volume] : selling) EXPECT_LE(volume, held[code]) << "pending sells of " << code;

      // Today's trades are the history's last records.
      EXPECT_LE(today.size(), history.size());
      for (std::size_t i = 0; i < today.size() && i < history.size(); ++i)
        EXPECT_EQ(std::memcmp(&today[today.size() - 1 - i], &history[history.size() - 1 - i], sizeof(trade_record)), 0);
      if (has_moment)
        for (const trade_record& t : today)
          if (same_date(t.filled_at, moment.moment)) {
            EXPECT_FALSE(moment.moment < t.filled_at) << "moment before a fill";
          }

      EXPECT_EQ(std::size_t(points), dates.size()) << "fund points and their dates";
      std::set<std::uint32_t> days;
      for (std::size_t i = 0; i < dates.size(); ++i) {
        EXPECT_EQ(+dates[i].point, int(i));
        EXPECT_TRUE(days.insert(std::uint32_t{dates[i].date_key}).second) << "a closed day with two points";
      }
      // One point per day closed in the period (the closed days are counted
      // by the settings' last closed day, at most the period's last).
      const int last_closed = s.last_closed_day;
      const int period_last = start.period_start_day + period_world_days - 1;
      const int closed = last_closed > start.last_closed_day ? std::min(last_closed, period_last) - start.last_closed_day : 0;
      EXPECT_EQ(int(dates.size()), closed);
    }
    return reset;
  }

  test_support::scratch_dir dir;
  fake_host host;
  fake_signin user{"crash"};
};

// Stops the script before each of its durable steps in turn until it runs
// to the end; the count of steps it took must be the whole script.
void stop_at_every_step(period_crash* t, bool power_loss) {
  int stops = 0;
  bool reached_reset = false;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("stopped before step " + std::to_string(k) + (power_loss ? " with a power loss" : ""));
    std::vector<std::string> env = {"TARSEL_TEST_CRASH_AT=" + std::to_string(k)};
    if (power_loss) env.push_back("TARSEL_TEST_POWER_LOSS=1");
    const pid_t pid = t->start_writer(env);
    ASSERT_GT(pid, 0);
    const int code = period_crash::wait_for(pid);
    if (code == 0) break;
    ASSERT_EQ(code, 86) << "the writer failed on its own";
    ++stops;
    reached_reset = t->check_restored() || reached_reset;
    if (::testing::Test::HasFailure()) return;
    ASSERT_LT(k, 5000) << "the script never ends";
  }
  EXPECT_GT(stops, 100);  // fills, cancellations, three day ends, sales, reset: each a few steps
  EXPECT_TRUE(reached_reset);
}

TEST_F(period_crash, stopped_at_any_step_the_account_is_whole) { stop_at_every_step(this, false); }

TEST_F(period_crash, a_power_loss_at_any_step_leaves_the_account_whole) { stop_at_every_step(this, true); }

TEST_F(period_crash, killed_at_random_moments_the_account_is_whole) {
  const char* setting = std::getenv("TARSEL_RANDOM_KILLS");
  const int rounds = setting && *setting ? std::atoi(setting) : 300;
  // How long the whole script takes here, to spread the kills over it.
  const std::uint64_t began = platform::tick_count_ms();
  ASSERT_EQ(wait_for(start_writer({})), 0);
  {
    // The script sold what its days call for at the days' starts: the
    // suspended code on the second day, the ex-rights code on the third
    // (the world's stocks have no chart of earlier days, so not at a
    // previous close but at the day start), both before the period's end.
    std::vector<trade_record> history;
    the_module().store.read_history(0, 0xffffffff, &history);
    auto sold_at = [&](std::int32_t code, date_stamp when) {
      int sales = 0;
      for (const trade_record& t : history)
        if (t.code == code && t.side == ORDER_SIDE_SELL && t.filled_at == when) ++sales;
      return sales;
    };
    EXPECT_EQ(sold_at(period_world_suspended_code, with_trading_time(period_world_suspension.to_stamp(), 0)), 1);
    EXPECT_EQ(sold_at(period_world_ex_code, with_trading_time(period_world_ex_day.to_stamp(), 0)), 1);
  }
  const auto whole = std::chrono::microseconds(std::max<std::uint64_t>(1, platform::tick_count_ms() - began) * 1000);
  std::mt19937 random(20270102);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t pid = start_writer({});
    ASSERT_GT(pid, 0);  // kill(-1) would signal every process of the user
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, long(whole.count()))(random)));
    kill(pid, SIGKILL);
    wait_for(pid);
    check_restored();
    if (HasFailure()) return;
  }
}

}  // namespace
