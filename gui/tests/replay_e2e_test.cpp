// End to end, as a person runs the product: the generated market served by
// the reference vendor server, "center -go" with every real module, driven
// by a script on standard input. Free replay, and a faulty world: the first
// data server down, a tick file that does not decode.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "gui/tests/product_world.h"
#include "support/packed_file.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A loopback port nobody listens on (bound once, then closed).
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void expect_clean_end(const test_support::process_result& r) {
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_with(r.out, utf8(u8"再见")).size(), 1u) << r.out;
}

TEST(replay_e2e, a_free_replay_day_plays_to_its_end_and_the_next_day_brings_its_own_data) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  const auto r = world.run(
      "login trader e2e-pass\n"
      "replay 2010-01-06\n"
      "quote 600000\n"
      "speed max\n"
      "play 10:30\n"
      "wait\n"
      "quote 600000\n"
      "bars 600000 5m 0 100\n"
      "bars 600000 1m 0 1\n"
      "play 15:00\n"
      "wait\n"
      "quote 600000\n"
      "bars 600000 day 1\n"
      "quit\n");
  expect_clean_end(r);
  EXPECT_EQ(lines_with(r.out, utf8(u8"登录成功: trader")).size(), 1u) << r.out;

  // Three quotes at three moments; the volume grows through the morning.
  const auto quotes = lines_with(r.out, utf8(u8"行情 600000"));
  ASSERT_EQ(quotes.size(), 3u) << r.out;
  EXPECT_NE(quotes[0].find("2010-01-06 09:30:00"), std::string::npos) << quotes[0];
  EXPECT_NE(quotes[1].find("2010-01-06 10:30:00"), std::string::npos) << quotes[1];
  EXPECT_NE(quotes[2].find("2010-01-07 09:30:00"), std::string::npos) << quotes[2];
  const auto volumes = lines_starting(r.out, utf8(u8"成交量 "));
  ASSERT_EQ(volumes.size(), 3u) << r.out;
  EXPECT_GT(number_after(volumes[1], utf8(u8"成交量 ")), number_after(volumes[0], utf8(u8"成交量 ")));
  const auto lasts = lines_starting(r.out, utf8(u8"最新 "));
  ASSERT_EQ(lasts.size(), 3u);
  EXPECT_GT(number_after(lasts[1], utf8(u8"最新 ")), 0);

  // The bars end at the replay moment: the five-minute bars up to 10:30
  // (a bar in progress is stamped with the end of its period, so a trade at
  // 10:30:00 itself would open the 10:35 bar), nothing later, and the last
  // bar closes at the quote's last price.
  const auto five = lines_with(r.out, utf8(u8"5分钟 共 "));
  ASSERT_EQ(five.size(), 1u) << r.out;
  const double five_count = number_after(five[0], utf8(u8"5分钟 共 "));
  EXPECT_TRUE(five_count == 12 || five_count == 13) << five[0];
  EXPECT_NE(five[0].find(utf8(u8"截至 2010-01-06 10:30:00")), std::string::npos) << five[0];
  const auto rows = lines_starting(r.out, "  2010-01-06 ");
  ASSERT_GE(rows.size(), 12u) << r.out;
  const std::string last_five = rows[std::size_t(five_count) - 1];
  EXPECT_TRUE(last_five.rfind("  2010-01-06 10:30:00 ", 0) == 0 || last_five.rfind("  2010-01-06 10:35:00 ", 0) == 0)
      << last_five;
  const auto five_columns = words_of(last_five);  // date, time, open, high, low, close, ...
  ASSERT_GE(five_columns.size(), 6u);
  EXPECT_DOUBLE_EQ(std::stod(five_columns[5]), number_after(lasts[1], utf8(u8"最新 "))) << last_five;
  EXPECT_TRUE(lines_with(r.out, "2010-01-06 10:40:00").empty()) << r.out;
  const auto one = lines_with(r.out, utf8(u8"1分钟 共 "));
  ASSERT_EQ(one.size(), 1u) << r.out;
  const double one_count = number_after(one[0], utf8(u8"1分钟 共 "));
  EXPECT_TRUE(one_count == 60 || one_count == 61) << one[0];
  EXPECT_TRUE(lines_with(r.out, "2010-01-06 10:32:00").empty()) << r.out;

  // The day end moves to the next day, whose quote starts from the close
  // of the day before: the first daily bar of the two.
  EXPECT_EQ(lines_with(r.out, utf8(u8"—— 复盘日 2010-01-06 收盘 ——")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"—— 复盘日 2010-01-07 开盘 ——")).size(), 1u) << r.out;
  const auto day_rows = lines_with(r.out, "  2010-01-06   ");
  ASSERT_EQ(day_rows.size(), 1u) << r.out;
  const auto columns = words_of(day_rows[0]);  // date, open, high, low, close, ...
  ASSERT_GE(columns.size(), 5u);
  EXPECT_DOUBLE_EQ(number_after(lasts[2], utf8(u8"昨收 ")), std::stod(columns[4])) << lasts[2] << "\n" << day_rows[0];
  EXPECT_EQ(lines_with(r.out, "  2010-01-07   ").size(), 1u) << r.out;
}

// The stock lists come from the first data server only (the sign-in
// module asks for the current data host, not for the group), so they are
// fetched in a first session while every server is up; in the second the
// first data server is down and every data file comes from the next one.
TEST(replay_e2e, with_the_first_data_server_down_the_data_comes_from_the_next) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  expect_clean_end(world.run("login trader e2e-pass\nquit\n"));
  ASSERT_TRUE(world.start_server({"http://127.0.0.1:" + std::to_string(closed_port()) + "/", "self"}));
  const auto r = world.run(
      "login trader e2e-pass\n"
      "replay 2010-01-06\n"
      "seek 10:00\n"
      "quote 600000\n"
      "quit\n");
  expect_clean_end(r);
  EXPECT_EQ(lines_starting(r.out, utf8(u8"最新 ")).size(), 1u) << r.out;
  EXPECT_NE(world.requests().find("GET /data/db/2010/sh/600000/fenbi/20100106-600000.dbz"), std::string::npos)
      << world.requests();
}

TEST(replay_e2e, a_tick_file_that_does_not_decode_leaves_the_stock_without_data_that_day_only) {
  product_world world;
  std::vector<std::uint8_t> broken;
  const std::string content = "these bytes are no tick records";
  ASSERT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(),
                           windows_file_time_now(), &broken));
  world.dir().write("market/data/db/2010/sh/600000/fenbi/20100106-600000.dbz",
                    std::string(broken.begin(), broken.end()));
  ASSERT_TRUE(world.start_server());
  const auto r = world.run(
      "login trader e2e-pass\n"
      "replay 2010-01-06\n"
      "seek 10:00\n"
      "quote 600000\n"
      "ticks 600000\n"
      "bars 600000 5m\n"
      "next 600000\n"
      "quote 600002\n"
      "replay 2010-01-07\n"
      "seek 10:00\n"
      "quote 600000\n"
      "quit\n");
  expect_clean_end(r);
  const auto said = lines_with(r.out, utf8(u8"在 2010-01-06 没有成交数据 (分笔数据缺失或无法读取)"));
  EXPECT_EQ(said.size(), 4u) << r.out;
  const auto quotes = lines_with(r.out, utf8(u8"行情 "));
  ASSERT_EQ(quotes.size(), 2u) << r.out;
  EXPECT_NE(quotes[0].find("600002"), std::string::npos);
  EXPECT_NE(quotes[1].find("600000"), std::string::npos);
  EXPECT_NE(quotes[1].find("2010-01-07 10:00:00"), std::string::npos);
  EXPECT_EQ(lines_starting(r.out, utf8(u8"最新 ")).size(), 2u) << r.out;
}

}  // namespace
