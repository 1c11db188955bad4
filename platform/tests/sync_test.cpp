// Named auto-reset events and the main-thread wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/main_thread_wait.h"
#include "platform/named_event.h"

namespace {

using platform::named_event;

TEST(named_event, is_auto_reset_and_a_zero_wait_test_consumes_the_signal) {
  named_event e("event_under_test");
  EXPECT_FALSE(e.test());
  e.set();
  e.set();  // a second set before anybody waited changes nothing
  EXPECT_TRUE(e.test());
  EXPECT_FALSE(e.test());
  EXPECT_FALSE(e.wait(10));
  e.set();
  EXPECT_TRUE(e.wait(platform::wait_infinite));
  e.set();
  e.reset();
  EXPECT_FALSE(e.test());
}

TEST(named_event, the_same_name_from_two_places_is_one_event_until_the_last_is_gone) {
  {
    named_event a("event_trade_refresh");
    named_event b("event_trade_refresh");
    named_event other("event_trade_timeout");
    named_event unnamed_1, unnamed_2;
    a.set();
    EXPECT_FALSE(other.test());
    EXPECT_TRUE(b.test());
    EXPECT_FALSE(a.test());  // b consumed it
    unnamed_1.set();
    EXPECT_FALSE(unnamed_2.test());  // unnamed events are private
    EXPECT_TRUE(unnamed_1.test());
    a.set();
  }
  named_event again("event_trade_refresh");
  EXPECT_FALSE(again.test());  // the signalled event went with its last handle
}

TEST(named_event, one_set_releases_exactly_one_of_several_waiters) {
  named_event e("event_many_waiters");
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      named_event mine("event_many_waiters");
      if (mine.wait(platform::wait_infinite)) ++released;
    });
  for (int i = 1; i <= 4; ++i) {
    e.set();
    while (released.load() < i) std::this_thread::yield();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_FALSE(e.test());  // each set was consumed by one waiter
}

TEST(main_thread_wait, a_resume_before_the_wait_is_not_lost) {
  platform::main_thread_wait w;
  EXPECT_EQ(w.resume(), 0);  // nobody was waiting yet
  w.wait();                  // returns at once
}

TEST(main_thread_wait, a_resume_from_another_thread_wakes_the_waiter) {
  platform::main_thread_wait w;
  std::atomic<int> answer{-1};
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = w.resume();
  });
  w.wait();
  waker.join();
  EXPECT_TRUE(answer == 0 || answer == 1);
  EXPECT_EQ(w.resume(), 0);  // nobody waits any more
}

}  // namespace
