// The account's session while other threads use the account: a session
// ending on a broadcaster thread (a session taken over) and beginning again
// while another thread reads and changes the settings and reads the
// positions. Whatever interleaving, the stored cash is never replaced by the
// settings in memory of no account, and every setting change lands on the
// account that was open.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "database/account/account_operations.h"
#include "database/account/account_session.h"
#include "database/calendar/run_mode.h"
#include "database/tests/account_fixture.h"

namespace {

class account_session_concurrency : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    set_account_open(false);
  }
  void TearDown() override {
    end_account_session();
    account_test::TearDown();
  }
};

TEST_F(account_session_concurrency, sessions_end_and_begin_while_the_settings_change) {
  account_settings stored = default_account_settings(3);
  stored.cash = stored.available_cash = 8'703'412;
  ASSERT_TRUE(the_module().store.write_settings(stored));
  the_module().store.write_positions({position_record{600000, price3{10, 0}, 100, 100}});

  std::atomic<bool> done{false};
  std::atomic<int> changes{0};
  std::thread user([&] {
    while (!done.load()) {
      account_settings s{};
      if (account_ops::get_settings(&s) == 1) {
        s.commission_rate = s.commission_rate % 50 + 1;
        account_ops::set_settings(&s);
        ++changes;
      }
      int count = 0;
      std::free(account_ops::get_positions(&count));
      std::string reason;
      account_state(&reason);
    }
  });
  for (int round = 0; round < 40; ++round) {
    std::thread broadcaster([&] {
      begin_account_session("alice");
      date_stamp day{};
      restore_account_day(&day);
    });
    broadcaster.join();
    std::thread taken_over([] { end_account_session(); });
    taken_over.join();
  }
  done = true;
  user.join();

  // Bound once more to read what is stored.
  begin_account_session("alice");
  account_settings on_disk{};
  ASSERT_TRUE(the_module().store.read_settings(&on_disk));
  EXPECT_EQ(+on_disk.cash, 8'703'412);
  EXPECT_EQ(+on_disk.available_cash, 8'703'412);
  EXPECT_EQ(+on_disk.period_start_day, 3);
  EXPECT_GE(+on_disk.commission_rate, 1);
  EXPECT_LE(+on_disk.commission_rate, 50);
  EXPECT_EQ(positions_on_disk().size(), 1u);
  RecordProperty("setting_changes", changes.load());
}

}  // namespace
