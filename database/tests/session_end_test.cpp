// The end of a session as the sign-in module may send it: MSG_SESSION_END
// after its sign-out returned (even after the next user signed in), or
// before the sign-out's last step; a rejection just after a sign-in. The
// sign-in is a stand-in that answers slot 7 as the test says.
#include "database/account/day_handlers.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "database/account/account_operations.h"
#include "database/account/account_session.h"
#include "database/account/matching_worker.h"
#include "database/calendar/run_mode.h"
#include "database/module_state.h"
#include "database/tests/account_fixture.h"
#include "signin/user_info.h"

namespace {

// Slot 7 answers the user set (or -1 after sign_out) and counts the asks.
class standin_signin final : public signin {
 public:
  bool login(const char*, const char*) override { return false; }
  int get_stock_pool(stock_entry*, unsigned) override { return 0; }
  int get_version() override { return 0; }
  int copy_stock_pool(stock_entry*, unsigned) override { return 0; }
  void logout() override { sign_out(); }
  int get_user_info(user_info* out) override {
    std::lock_guard<std::mutex> guard(lock_);
    ++asks_;
    asked_.notify_all();
    if (user_.empty()) return -1;
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->user_name, user_.c_str(), user_.size() + 1);
    return 0;
  }
  unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
  int get_market(int code) override { return code >= 600000 ? 2 : 1; }

  void sign_in(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    user_ = name;
  }
  void sign_out() { sign_in(std::string()); }
  void wait_for_asks(int n) {
    std::unique_lock<std::mutex> guard(lock_);
    asked_.wait(guard, [&] { return asks_ >= n; });
  }
  int asks() {
    std::lock_guard<std::mutex> guard(lock_);
    return asks_;
  }

 private:
  std::mutex lock_;
  std::condition_variable asked_;
  std::string user_;
  int asks_ = 0;
};

class session_end_test : public account_test {
 protected:
  void SetUp() override {
    account_test::SetUp();
    host.set_module(MODULE_SIGNIN, &standin);
    sign_in_and_trade("alice");
  }
  void TearDown() override {
    end_account_session();
    account_test::TearDown();
  }
  // What MSG_LOGIN and entering trading mode do for `name`.
  void sign_in_and_trade(const std::string& name) {
    standin.sign_in(name);
    begin_account_session(name);
    date_stamp day = day_at(10).to_stamp();
    the_module().calendar.index = 10;
    ASSERT_EQ(set_run_mode(RUN_MODE_TRADING, &day), 0);
    ASSERT_TRUE(matching_worker_running());
  }

  standin_signin standin;
};

TEST_F(session_end_test, a_late_message_after_the_next_sign_in_leaves_that_account_alone) {
  // Alice's sign-out returns, Bob signs in, and only then does Alice's
  // session end arrive.
  standin.sign_out();
  end_account_session();  // what the next MSG_LOGIN does first (trading of the old session ends)
  sign_in_and_trade("bob");
  end_trading_on_session_end();
  EXPECT_GE(standin.asks(), 2);  // asked again while it reported the bound user
  EXPECT_EQ(account_session_user(), "bob");
  EXPECT_TRUE(matching_worker_running());
  EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_TRADING);
  account_settings s{};
  ASSERT_EQ(account_ops::get_settings(&s), 1);
  s.commission_rate = 7;
  account_ops::set_settings(&s);
  EXPECT_EQ(+settings_on_disk().commission_rate, 7);  // Bob's settings file
  EXPECT_TRUE(test_support::scratch_dir::exists_at(dir.path() + "data/setting_bob.db"));
}

TEST_F(session_end_test, a_message_sent_before_the_sign_outs_last_step_ends_the_session_once_it_is_taken) {
  std::thread delivery([] { end_trading_on_session_end(); });
  standin.wait_for_asks(1);  // it found Alice still signed in
  standin.sign_out();        // the sign-out's last step
  delivery.join();
  EXPECT_FALSE(matching_worker_running());
  EXPECT_EQ(the_module().run.run_mode.load(), RUN_MODE_NONE);
  EXPECT_EQ(account_session_user(), "");  // the account and its lock are let go
  EXPECT_FALSE(account_is_open());
}

TEST_F(session_end_test, a_rejection_within_five_seconds_of_a_sign_in_changes_nothing) {
  note_sign_in();
  end_account_on_session_taken_over();
  EXPECT_EQ(account_session_user(), "alice");
  EXPECT_TRUE(matching_worker_running());
  EXPECT_TRUE(account_is_open());
}

}  // namespace
