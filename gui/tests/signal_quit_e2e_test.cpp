// End to end: Ctrl-C (SIGINT), SIGTERM and SIGHUP while a trading day
// plays end the program as "quit" does, and the next start resumes the day
// where the signal found it, with the T+1 rule in force on that day (a
// switch to T+0 made during the day waits for the next day).
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "database/account_settings.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// The "复盘时间 2010-01-05 10:31:07 播放中 ..." line's date and time as
// "2010-01-05 10:31:07" (which orders as the moments do), from the last
// line holding `state`.
std::string clock_moment(const std::string& output, const std::string& state) {
  const std::vector<std::string> lines = lines_with(output, utf8(u8"复盘时间 "));
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->find(state) == std::string::npos) continue;
    const std::size_t at = line->find(utf8(u8"复盘时间 ")) + utf8(u8"复盘时间 ").size();
    return line->substr(at, 19);
  }
  return std::string();
}

TEST(signal_quit_e2e, each_signal_during_play_keeps_the_moment_reached_and_the_days_t_plus_one_rule) {
  product_world world;
  world.write_account(default_account_settings(1));  // the period starts on 2010-01-05, under T+1
  ASSERT_TRUE(world.start_server());
  const std::string playing = utf8(u8"播放中");

  struct signal_case {
    int signal_number;
    const char* name;
    const char* before;  // what the round does before it plays
  };
  const signal_case cases[] = {
      // A buy that fills, then the switch to T+0: from the next day on.
      {SIGINT, "SIGINT", "seek 10:00\nbuy 600000 36.00 100\nseek 10:20\nset t1 0\n"},
      {SIGTERM, "SIGTERM", ""},
      {SIGHUP, "SIGHUP", ""},
  };
  std::string last;  // the moment the previous round reached
  for (const signal_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reached;
    {
      running_product product(world);
      ASSERT_TRUE(product.started());
      product.send(std::string("login trader e2e-pass\ntrade\n") + c.before + "speed 10\nplay\n");
      ASSERT_TRUE(product.wait_for(playing)) << product.output();
      // Asks for the clock until it shows a moment past where the round
      // began, while it plays.
      for (std::size_t shown = 2; reached <= last || reached.substr(11) == "10:20:00"; ++shown) {
        ASSERT_LT(shown, 2000u) << product.output();
        product.send("clock\n");
        ASSERT_TRUE(product.wait_for(playing, 60000, shown)) << product.output();
        reached = clock_moment(product.output(), playing);
      }
      product.signal(c.signal_number);
      // The signal alone ends it, with its input still open: only then is
      // the input closed (which would end it too).
      EXPECT_TRUE(product.wait_for(utf8(u8"再见"))) << product.output();
      EXPECT_EQ(product.finish(), 0) << product.output();  // an orderly end, not death by the signal
      const std::string out = product.output();
      EXPECT_NE(out.find(utf8(u8"收到 ") + c.name), std::string::npos) << out;
      EXPECT_NE(out.find(utf8(u8"再见")), std::string::npos) << out;
      EXPECT_TRUE(lock_is_free(world.program() + "data/lock_trader.db"));  // the account is let go
    }
    // The next start resumes the same day no earlier than the moment shown.
    const auto r = world.run("login trader e2e-pass\ntrade\nclock\npositions\nquit\n");
    const std::string resumed = clock_moment(r.out, utf8(u8"已暂停"));
    ASSERT_FALSE(resumed.empty()) << r.out;
    EXPECT_EQ(resumed.substr(0, 10), "2010-01-05") << r.out;
    EXPECT_GE(resumed, reached) << r.out;
    // Bought on this replay day under T+1: still not sellable today.
    const std::vector<std::string> held = lines_with(r.out, utf8(u8"数量 100"));
    ASSERT_EQ(held.size(), 1u) << r.out;
    EXPECT_NE(held[0].find(utf8(u8"可卖 0 ")), std::string::npos) << held[0];
    last = resumed;
  }
}

}  // namespace
