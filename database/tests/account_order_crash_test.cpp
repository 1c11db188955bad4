// A program trading on the account (placing, cancelling, filling) killed at
// random moments: once the interrupted change is finished or dropped, as
// the restore does, the account files are whole record sets and cash less
// available cash is exactly what the pending buys reserve.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "database/account/account_check.h"
#include "database/account/leftover_files.h"
#include "database/account/apply_fill.h"
#include "database/account/order_book.h"
#include "database/tests/account_order_world.h"
#include "database/tests/recording_modules.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

extern char** environ;

namespace {

std::uintmax_t size_of(const std::string& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : size;
}

std::int64_t reserved_by(const std::vector<order_record>& orders, const account_settings& s) {
  std::int64_t reserved = 0;
  for (const order_record& o : orders)
    if (o.side == ORDER_SIDE_BUY) reserved += buy_reservation_of(o, s);
  return reserved;
}

TEST(account_order_crash, killed_while_trading_the_account_stays_whole_and_in_step) {
  test_support::scratch_dir dir;
  setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
  std::filesystem::create_directories(dir / "data");
  dir.write("data_local.txt", "");
  fake_host host;
  fake_signin user("crash");
  host.set_module(MODULE_SIGNIN, &user);
  ASSERT_TRUE(write_order_world_files(&host));
  database_module_state& m = the_module();
  m.host = &host;
  m.store.set_user("crash");

  const std::string writer = test_support::test_bin_dir() + "account_order_writer";
  std::mt19937 random(20261221);
  std::size_t trades = 0;
  bool placed = false;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(dir / "ready");
    char* argv[] = {const_cast<char*>(writer.c_str()), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 5000 && !std::filesystem::exists(dir / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);

    clear_leftover_files(m.store.data_directory(), m.store.user());
    m.store.recover_journal();
    // The account's own check accepts what the kill left.
    const account_check_result checked =
        check_account_files(m.store, m.store.user(), the_module().calendar.days, {}, false);
    EXPECT_TRUE(checked.damaged.empty()) << damage_message(checked);
    // Whole record sets.
    ASSERT_EQ(size_of(m.store.file_path("setting")), sizeof(account_settings));
    EXPECT_EQ(size_of(m.store.file_path("oders")) % sizeof(order_record), 0u);
    EXPECT_EQ(size_of(m.store.file_path("stock")) % sizeof(position_record), 0u);
    EXPECT_EQ(size_of(m.store.file_path("histrade")) % sizeof(trade_record), 0u);
    EXPECT_EQ(size_of(m.store.file_path("todaytrade")) % sizeof(trade_record), 0u);

    // Valid content, and every pending order with exactly its reservation.
    account_settings s{};
    ASSERT_TRUE(m.store.read_settings(&s));
    std::vector<order_record> orders;
    m.store.read_orders(&orders);
    for (const order_record& o : orders) {
      EXPECT_TRUE(o.side == ORDER_SIDE_BUY || o.side == ORDER_SIDE_SELL);
      EXPECT_GT(+o.volume, 0);
      EXPECT_TRUE(o.code == order_world_codes[0] || o.code == order_world_codes[1] || o.code == order_world_codes[2]);
    }
    placed = placed || !orders.empty();
    EXPECT_EQ(s.cash - s.available_cash, reserved_by(orders, s));
    EXPECT_GE(+s.cash, 0);
    std::vector<position_record> positions;
    m.store.read_positions(&positions, s);
    for (const position_record& p : positions) EXPECT_GT(+p.total_volume, 0);
    std::vector<trade_record> history;
    m.store.read_history(0, 0xffffffff, &history);
    trades = history.size();

    // What trading mode does with the files when it starts again.
    m.settings = s;
    m.pending_orders = orders;
    reconcile_available_cash();
    account_settings again{};
    ASSERT_TRUE(m.store.read_settings(&again));
    EXPECT_EQ(again.cash - again.available_cash, reserved_by(orders, again));
  }
  m.pending_orders.clear();
  m.host = nullptr;
  unsetenv("TARSEL_PROGRAM_DIR");
  // The writer got to work: orders were pending at kills and trades were filled.
  EXPECT_TRUE(placed);
  EXPECT_GT(trades, 0u);
}

}  // namespace
