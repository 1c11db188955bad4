// The sign-in module file together with the real herald and database
// modules, as the host holds them, against a loopback vendor web server that
// is also the data server: a sign-in reaches the database's sign-in handling
// (which reports it through the herald), the lists come from the data server
// the database names, and a sign-out reaches the herald and the database.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "signin/signin_interface.h"
#include "signin/tests/signin_test_env.h"
#include "signin/user_info.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"
#include "tests/fakes/program_world.h"

namespace {

template <class F>
bool eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::size_t requests_with(test_support::http_test_server& server, const std::string& path, const std::string& text) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.path == path && r.target.find(text) != std::string::npos;
  return n;
}

TEST(signin_with_modules, sign_in_reaches_the_database_and_the_herald) {
  program_world world;
  auto& server = world.server();
  server.put("/mytarsel/soft_login_new2.php", "[INFO]\nloginstate=1\nsession=s-42\n");
  server.put("/mytarsel/check_session.php", "ok");
  world.serve_packed("/data/sh.txt", signin_test::list_content({{"600000", "PF"}}));
  world.serve_packed("/data/zs.txt", signin_test::list_content({{"000300", "HS"}}));

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(world.dir().c_str()), 0);
  setenv("TARSEL_PROGRAM_DIR", world.dir().c_str(), 1);
  signin_test::output_recorder output;

  fake_host host;
  module_library herald_file(module_file_names[MODULE_HERALD]);
  module_library signin_file(module_file_names[MODULE_SIGNIN]);
  module_library database_file(module_file_names[MODULE_DATABASE]);
  ASSERT_TRUE(herald_file.loaded() && signin_file.loaded() && database_file.loaded());
  super_interface* herald = herald_file.open(&host);
  host.set_module(MODULE_HERALD, herald);
  auto* user = static_cast<signin*>(signin_file.open(&host));
  host.set_module(MODULE_SIGNIN, user);
  super_interface* database = database_file.open(&host);
  ASSERT_TRUE(herald && user && database);
  host.set_module(MODULE_DATABASE, database);
  database->on_message(MSG_START, 0);

  ASSERT_TRUE(user->login("zhang", "0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(output.trace_count("login ====="), 1u) << "the database handled MSG_LOGIN inside login";
  EXPECT_EQ(user->get_market(600000), 2);
  EXPECT_EQ(user->get_market(300), 3);
  EXPECT_EQ(user->get_stock_pool(nullptr, 0), 2);
  user_info info;
  ASSERT_EQ(user->get_user_info(&info), 0);
  EXPECT_STREQ(info.user_name, "zhang");
  EXPECT_STREQ(info.session, "s-42");
  EXPECT_TRUE(eventually([&] {
    return requests_with(server, "/mytarsel/info_post.php", "username=zhang&type=login") == 1;
  })) << "the database reported the sign-in through the herald";

  user->logout();
  EXPECT_TRUE(eventually([&] {
    return requests_with(server, "/mytarsel/info_post.php", "username=zhang&type=logout") == 1;
  }));
  EXPECT_TRUE(eventually([&] {
    for (const auto& b : host.broadcasts())
      if (b.first == MSG_SESSION_END) return true;
    return false;
  }));

  database->on_message(MSG_STOP, 0);
  database_file.close(database);
  host.set_module(MODULE_DATABASE, nullptr);
  signin_file.close(user);
  host.set_module(MODULE_SIGNIN, nullptr);
  herald_file.close(herald);
  host.set_module(MODULE_HERALD, nullptr);
  unsetenv("TARSEL_PROGRAM_DIR");
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
