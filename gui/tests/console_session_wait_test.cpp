// `wait session` while the session's verdicts arrive on another thread (as
// signin broadcasts them from a thread of its own): every wait learns of
// the rejection, and the count it reads is the one guarded by its lock
// (ThreadSanitizer runs this test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "gui/console/console_session.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/utf8.h"

namespace {

TEST(console_session_wait, waits_for_the_session_read_the_rejections_under_their_lock) {
  fake_host host;
  std::mutex shown_lock;
  std::string shown;
  console_output out{[&](const std::string& s) {
    std::lock_guard<std::mutex> guard(shown_lock);
    shown += s;
  }};
  console_session session{&host, &out, [](std::string*) { return false; }};

  std::atomic<bool> done{false};
  std::thread verdicts([&] {
    while (!done.load()) {
      session.on_message(MSG_SESSION_INVALID);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::string rejected = test_support::utf8(u8"会话已被服务器拒绝");
  for (int i = 0; i < 50; ++i) {
    {
      std::lock_guard<std::mutex> guard(shown_lock);
      shown.clear();
    }
    EXPECT_EQ(session.execute("wait session"), console_session::outcome::keep_going);
    std::lock_guard<std::mutex> guard(shown_lock);
    ASSERT_NE(shown.find(rejected), std::string::npos) << i;
  }
  done = true;
  verdicts.join();
}

}  // namespace
