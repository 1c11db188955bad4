// End to end: another process on this machine holds 16 half-sent request
// heads open at the vendor server (every connection limit of 127.0.0.1,
// which every local program shares) and opens a new one whenever the
// server closes one. The product signs in, downloads its data for a replay
// day, shows a quote and has its session checked all the same.
#include <gtest/gtest.h>

#include "gui/tests/product_world.h"
#include "support/http_fetcher.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/utf8.h"
#include "tools/tests/running_program.h"

namespace {

using test_support::utf8;

TEST(vendor_crowd_e2e, half_sent_heads_from_another_process_leave_the_product_its_requests) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  const std::string url = world.server_url();
  const std::string port = url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);
  tools_test::running_program crowd(test_support::test_bin_dir() + "vendor_half_sender", {port, "16"});
  ASSERT_FALSE(crowd.wait_for_line("holding 16").empty()) << crowd.output();

  running_product product(world);
  ASSERT_TRUE(product.started());
  product.send(
      "login trader e2e-pass\n"
      "replay 2010-01-06\n"
      "quote 600000\n");
  ASSERT_TRUE(product.wait_for(utf8(u8"行情 600000"))) << product.output();
  EXPECT_EQ(lines_with(product.output(), utf8(u8"登录成功: trader")).size(), 1u) << product.output();

  // The session check gets its answer too: the same user signed in
  // elsewhere (from the same crowded address) is rejected at the next one.
  product.send("wait session\n");
  EXPECT_TRUE(http_get_to_file(url + "mytarsel/soft_login_new2.php?user=trader&pass=" +
                                   product_world::password_md5 + "&mac=",
                               world.dir() / "second_login.txt"));
  EXPECT_TRUE(product.wait_for(utf8(u8"会话已被服务器拒绝"))) << product.output();
  product.send("quit\n");
  EXPECT_EQ(product.finish(), 0) << product.output();

  // The crowd was there throughout: it had to open connections again, for
  // the product's to have their room.
  EXPECT_EQ(crowd.stop(), 0);
  const std::string crowd_out = crowd.output();
  const std::size_t at = crowd_out.find("reopened ");
  ASSERT_NE(at, std::string::npos) << crowd_out;
  EXPECT_GT(std::atol(crowd_out.c_str() + at + 9), 0) << crowd_out;

  // The server's log: the product's sign-in, session checks and data
  // downloads, answered.
  const std::string requests = world.requests();
  for (const char* request : {" GET /mytarsel/soft_login_new2.php?user=trader&pass=***&mac=",
                              " GET /mytarsel/check_session.php?user=trader&session=*** 200 ",
                              " GET /data/db/2010/sh/600000/"}) {
    const auto lines = lines_with(requests, request);
    ASSERT_FALSE(lines.empty()) << request << "\n" << requests;
    EXPECT_NE(lines[0].find(" 200 "), std::string::npos) << lines[0];
  }
  EXPECT_EQ(lines_with(product.output(), utf8(u8"不可用")).size(), 0u) << product.output();
}

}  // namespace
