// End to end through the console over the desk: what happens while the
// replay runs is told as it happens (a fill before the next command's
// answer, a pause at the play target), refusals carry their reasons, and
// trades are found by their replay date.
#include <gtest/gtest.h>

#include <string>

#include "database/account_settings.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// The product on the generated market with the account's period starting
// on calendar day `start_day` (1 = 2010-01-05).
class desk_world {
 public:
  explicit desk_world(int start_day = 1) {
    const account_settings start = default_account_settings(start_day);
    world.dir().write("program/data/setting_trader.db",
                      std::string(reinterpret_cast<const char*>(&start), sizeof start));
    started = world.start_server();
  }
  test_support::process_result run(const std::string& commands) {
    auto r = world.run("login trader e2e-pass\n" + commands + "quit\n");
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r;
  }
  product_world world;
  bool started = false;
};

// Where `part` (UTF-8) first appears in `text`; npos when it does not.
std::size_t at(const std::string& text, const char8_t* part) { return text.find(utf8(part)); }

TEST(desk_e2e, a_fill_is_announced_when_it_happens_and_a_play_target_pause_is_told) {
  desk_world d;
  ASSERT_TRUE(d.started);
  const auto r = d.run(
      "trade\n"
      "seek 10:00\n"
      "buy 600000 500.00 100\n"  // every trade is below the limit: it fills at once
      "seek 10:30\n"
      "orders\n"
      "speed max\n"
      "play 10:45\n"
      "wait\n");
  const auto fills = lines_with(r.out, utf8(u8"[成交] 买入 600000"));
  ASSERT_EQ(fills.size(), 1u) << r.out;
  EXPECT_NE(fills[0].find(utf8(u8" 100 股 @ ")), std::string::npos) << fills[0];
  EXPECT_NE(fills[0].find(" 2010-01-05 10:"), std::string::npos) << fills[0];
  // Told after the seek that let it fill, before the next command's answer.
  const std::size_t fill = at(r.out, u8"[成交] 买入 600000");
  EXPECT_LT(at(r.out, u8"> seek 10:30"), fill) << r.out;
  EXPECT_LT(fill, at(r.out, u8"> orders")) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"[强制卖出]")).size(), 0u) << r.out;
  // The pause at the target is told once, before the clock line of wait.
  const auto pauses = lines_with(r.out, utf8(u8"[复盘] 已到 10:45:00, 自动暂停"));
  EXPECT_EQ(pauses.size(), 1u) << r.out;
  EXPECT_LT(at(r.out, u8"[复盘] 已到 10:45:00"), at(r.out, u8"复盘时间 2010-01-05 10:45:00 已暂停")) << r.out;
}

}  // namespace
