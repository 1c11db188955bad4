// End to end: the vendor server rejects the product's session (the same
// user signed in elsewhere, which ends the earlier session); the session
// watchdog finds out on its next check and the console says so. The
// product goes on and ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gui/tests/product_world.h"
#include "support/http_fetcher.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// Plays a script of console commands into the real product against a test server and judges the
// run from outside: exit code, both output streams and the requests the server recorded. The first
// test gives the blocking run its own thread, so that a second sign-in can happen meanwhile, and
// reads the result only after the join. The second rewrites the settings between server start and
// run.
TEST(session_e2e, a_session_the_server_rejects_is_announced_and_the_program_goes_on) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  test_support::process_result r;
  std::thread product([&] {
    r = world.run(
        "login trader e2e-pass\n"
        "wait session\n"
        "pool\n"
        "quit\n",
        60000);
  });
  // Once the product has signed in, sign the same user in elsewhere.
  const std::string login = "GET /mytarsel/soft_login_new2.php?user=trader";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // This wait must come before the second sign-in, whose own request begins with the same text. If
  // the product never signs in, the deadline ends the loop and the checks below fail instead of
  // the test hanging.
  while (world.requests().find(login) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string reply = world.dir() / "second_login.txt";
  // EXPECT and not ASSERT: returning from here would destroy a thread that is still joinable,
  // which calls std::terminate.
  EXPECT_TRUE(http_get_to_file(world.server_url() + "mytarsel/soft_login_new2.php?user=trader&pass=" +
                                   product_world::password_md5 + "&mac=",
                               reply));
  product.join();

  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_with(r.out, utf8(u8"登录成功: trader")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"[会话] 服务器拒绝了当前会话")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"会话已被服务器拒绝")).size(), 1u) << r.out;
  // The script asks for the pool after the wait, so this answer shows that commands still work
  // once the session is gone.
  EXPECT_EQ(lines_with(r.out, utf8(u8"股票池 5 只:")).size(), 1u) << r.out;
  EXPECT_NE(world.requests().find("GET /mytarsel/check_session.php"), std::string::npos) << world.requests();
}

TEST(session_e2e, a_web_server_setting_without_its_closing_slash_signs_in_and_reports) {
  product_world world;
  ASSERT_TRUE(world.start_server());
  std::string web_server = world.server_url();
  ASSERT_EQ(web_server.back(), '/');
  web_server.pop_back();
  world.dir().write("program/general.cfg", "[login]\nserver=0\n[install]\nweb_server=" + web_server +
                                               "\nweb_site=" + web_server +
                                               "\ndata_host=127.0.0.1\nguest_user=b\nguest_password=tovqan\n"
                                               "http_timeout=10\n");
  const test_support::process_result r = world.run("login trader e2e-pass\npool\nquit\n", 60000);
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_with(r.out, utf8(u8"登录成功: trader")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"股票池 5 只:")).size(), 1u) << r.out;
  const std::string requests = world.requests();
  // Joined without a slash, the file name would run into the end of the address and this request
  // would not arrive.
  EXPECT_NE(requests.find("GET /webcfg.txt"), std::string::npos) << requests;
  EXPECT_NE(requests.find("GET /mytarsel/soft_login_new2.php"), std::string::npos) << requests;
}

}  // namespace
