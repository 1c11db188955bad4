// The session watchdog against a real vendor web server on loopback, with
// short pauses (steps of 5-10 ms) except in the one test that runs the real
// 10 x 500 ms. Broadcasts arrive on broadcaster threads, so the tests wait
// for them (bounded) or close the instance, which joins those threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "signin/get_stock.h"
#include "signin/tests/signin_test_env.h"
#include "signin/user_info.h"
#include "tests/http_server.h"

namespace {

constexpr const char* login_path = "/mytarsel/soft_login_new2.php";
constexpr const char* session_path = "/mytarsel/check_session.php";

// Waits (bounded) until `condition` holds; answers whether it did.
template <class F>
bool eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class signin_watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    env.write_config(server.base_url());
    set_login_session("sess-1");
    server.put(session_path, "ok");
  }

  void set_login_session(const std::string& session) {
    server.put(login_path, "[INFO]\nloginstate=1\nsession=" + session + "\n");
  }
  std::unique_ptr<get_stock> make(watchdog_timing timing = watchdog_timing{2, 5}) {
    get_stock_options options;
    options.timing = timing;
    options.hardware_address = [] { return std::string("0a1b2c3d4e5f"); };
    return std::make_unique<get_stock>(&env.host, options);
  }
  std::size_t checks() const { return server.request_count(session_path); }
  std::string reply_file() const { return platform::temp_dir() + "temp0r544_.txt"; }

  signin_test::signin_env env;
  test_support::http_test_server server;
};

TEST_F(signin_watchdog, valid_session_is_checked_again_and_again) {
  auto instance = make();
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  EXPECT_EQ(env.output.trace_count("begin check session"), 1u);
  ASSERT_TRUE(eventually([&] { return checks() >= 3 && env.output.trace_count("session ok \n") >= 2; }));
  EXPECT_TRUE(platform::file_exists(reply_file())) << "the answer stays until the next check overwrites it";
  instance->logout();
  const std::size_t after_logout = checks();
  // MSG_SESSION_END comes from a broadcaster thread, possibly after logout
  // returned; closing the instance before it began would drop it.
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 1));
  instance.reset();  // joins the broadcasters
  EXPECT_EQ(env.broadcast_codes(), (std::vector<int>{MSG_LOGIN, MSG_SESSION_END}));
  EXPECT_EQ(env.output.trace_count("session  thx exit"), 1u);
  EXPECT_EQ(checks(), after_logout) << "no check after the stop";
  for (const auto& r : server.requests())
    if (r.path == session_path) {
      EXPECT_EQ(r.target, std::string(session_path) + "?user=zhang&session=sess-1");
    }
}

TEST_F(signin_watchdog, only_the_exact_word_false_rejects) {
  struct row {
    std::string reply;
    bool rejected;
  };
  const row rows[] = {
      {"False", false}, {"FALSE", false}, {"", false},          {"fals e", false},
      {"false", true},  {"xfalsey", true}, {"true\nfalse\n", true},
  };
  for (const row& r : rows) {
    server.clear_requests();
    server.put(session_path, r.reply);
    const std::size_t invalid_before = env.broadcast_count(MSG_SESSION_INVALID);
    auto instance = make();
    ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
    if (r.rejected) {
      ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_INVALID, invalid_before + 1)) << r.reply;
      // The thread has ended: no further checks, however long we wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(checks(), 1u) << r.reply;
      EXPECT_FALSE(platform::file_exists(reply_file())) << r.reply;
      user_info info;
      EXPECT_EQ(instance->get_user_info(&info), 0) << "still signed in after a rejection";
    } else {
      ASSERT_TRUE(eventually([&] { return checks() >= 3; })) << r.reply;
    }
    const std::size_t end_before = env.broadcast_count(MSG_SESSION_END);
    instance->logout();
    if (r.rejected) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a wrong MSG_SESSION_END
    } else {
      ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, end_before + 1)) << r.reply;
    }
    instance.reset();
    EXPECT_EQ(env.broadcast_count(MSG_SESSION_END), end_before + (r.rejected ? 0 : 1)) << r.reply;
    EXPECT_EQ(env.broadcast_count(MSG_SESSION_INVALID), invalid_before + (r.rejected ? 1 : 0)) << r.reply;
  }
  EXPECT_EQ(env.output.trace_count("session  bad"), 3u);
}

TEST_F(signin_watchdog, unreachable_server_keeps_being_asked) {
  server.inject(session_path, test_support::http_fault::server_error);
  auto instance = make();
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  ASSERT_TRUE(eventually([&] { return checks() >= 4; }));
  user_info info;
  EXPECT_EQ(instance->get_user_info(&info), 0);
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN});
  EXPECT_EQ(env.output.trace_count("session ok \n"), 0u);

  server.inject(session_path, test_support::http_fault::none);  // back again: checks go on
  ASSERT_TRUE(eventually([&] { return env.output.trace_count("session ok \n") >= 1; }));
}

TEST_F(signin_watchdog, user_and_session_with_separators_arrive_intact) {
  set_login_session("s&t u#v");
  auto instance = make();
  ASSERT_TRUE(instance->login("li&wang si", "0123456789abcdef"));
  ASSERT_TRUE(eventually([&] { return checks() >= 1; }));
  instance->logout();
  for (const auto& r : server.requests()) {
    if (r.path != session_path) continue;
    const auto query = signin_test::query_of(r.target);
    EXPECT_EQ(query.size(), 2u) << r.target;
    EXPECT_EQ(query.at("user"), "li&wang si");
    EXPECT_EQ(query.at("session"), "s&t u#v");
  }
}

TEST_F(signin_watchdog, stop_right_after_start_is_not_lost) {
  auto instance = make(watchdog_timing{10, 500});
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  instance->logout();
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 1));
  instance.reset();
  EXPECT_EQ(checks(), 0u);
  EXPECT_EQ(env.broadcast_count(MSG_SESSION_END), 1u);
}

// A sign-out wakes the watchdog in the middle of its pause: with pauses of
// an hour, the logout still returns (before this, it slept the pause out).
TEST_F(signin_watchdog, logout_wakes_a_watchdog_in_its_pause) {
  auto instance = make(watchdog_timing{1, 3'600'000});
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  instance->logout();
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 1));
  EXPECT_EQ(checks(), 0u);
}

TEST_F(signin_watchdog, logout_while_a_check_hangs_waits_for_it) {
  server.inject(session_path, test_support::http_fault::stall_before_headers);
  auto instance = make();
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  ASSERT_TRUE(eventually([&] { return checks() >= 1; }));  // the check is in progress now

  std::atomic<bool> returned{false};
  std::thread signing_out([&] {
    instance->logout();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load()) << "logout waits for the check in progress";
  server.release_stalls();
  signing_out.join();
  EXPECT_TRUE(returned.load());
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 1));
  instance.reset();
  EXPECT_EQ(env.broadcast_count(MSG_SESSION_END), 1u);
  EXPECT_EQ(checks(), 1u);
  EXPECT_EQ(env.herald.logouts(), std::vector<std::string>{"zhang"});
}

TEST_F(signin_watchdog, broadcasts_run_on_threads_of_their_own) {
  server.put(session_path, "false");
  auto instance = make();
  std::atomic<bool> other_thread{false};
  const auto login_thread = std::this_thread::get_id();
  env.database.on_code = [&](int code) {
    if (code == MSG_SESSION_INVALID) other_thread = std::this_thread::get_id() != login_thread;
  };
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_INVALID, 1));
  instance.reset();
  env.database.on_code = nullptr;
  EXPECT_TRUE(other_thread.load());
}

TEST_F(signin_watchdog, closing_a_signed_in_instance_stops_the_watchdog_silently) {
  auto instance = make();
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  ASSERT_TRUE(eventually([&] { return checks() >= 1; }));
  instance.reset();  // no logout: the host is unloading
  const std::size_t after = checks();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(checks(), after);
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN});
  EXPECT_TRUE(env.herald.logouts().empty());
}

TEST_F(signin_watchdog, concurrent_market_lookups_while_lists_load) {
  env.database.calendar.data_host = server.base_url();
  std::vector<signin_test::list_row> rows;
  for (int i = 0; i < 400; ++i) rows.push_back({std::to_string(600000 + i), "n"});
  server.put("/data/sh.txt", signin_test::packed_list(rows));
  auto instance = make();
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread reader([&] {
    while (!done.load())
      if (instance->get_market(600399) == 2) seen = 1;
  });
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  done = true;
  reader.join();
  EXPECT_EQ(instance->get_market(600399), 2);
}

// The real pauses: the first check would come 5 s after the start, so a
// sign-out after 1 s ends the watchdog before any request.
TEST_F(signin_watchdog, real_timing_logout_after_one_second) {
  auto instance = make(watchdog_timing{});
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  instance->logout();
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 1));
  instance.reset();
  EXPECT_EQ(checks(), 0u);
  EXPECT_EQ(env.broadcast_count(MSG_SESSION_END), 1u);
  EXPECT_EQ(env.output.trace_count("session  thx exit"), 1u);
}

}  // namespace

namespace {

// A module that asks the sign-in who is signed in when MSG_SESSION_END
// reaches it, as the database does before it lets an account go.
class session_end_probe final : public super_interface {
 public:
  explicit session_end_probe(signin* s) : signin_(s) {}
  int on_message(int code, int) override {
    if (code != MSG_SESSION_END) return 0;
    user_info info{};
    const int answer = signin_->get_user_info(&info);
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(answer);
    return 0;
  }
  std::vector<int> answers() {
    std::lock_guard<std::mutex> guard(lock_);
    return answers_;
  }

 private:
  signin* signin_;
  std::mutex lock_;
  std::vector<int> answers_;
};

TEST_F(signin_watchdog, its_session_end_finds_nobody_signed_in_and_arrives_before_the_sign_out_returns) {
  auto instance = make();
  session_end_probe probe(instance.get());
  env.host.set_module(MODULE_GUI, &probe);
  ASSERT_TRUE(instance->login("zhang", "0123456789abcdef"));
  instance->logout();
  // Delivered by the time logout returned, with slot 7 already answering
  // -1: the receivers know it ends the session they hold.
  EXPECT_EQ(probe.answers(), std::vector<int>{-1});
  instance.reset();
  env.host.set_module(MODULE_GUI, nullptr);
}

}  // namespace
