// The module file as the host loads it: its two exports, a new instance per
// open_instance, the operation table in slot order.
#include <gtest/gtest.h>

#include <cstring>

#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "signin/tests/signin_test_env.h"
#include "signin/user_info.h"
#include "tests/fakes/module_library.h"

namespace {

// A host with no modules registered is enough for opening and closing. Each instance goes back to
// the library that made it, and close must accept a null pointer.
TEST(signin_module, every_open_creates_a_new_instance) {
  module_library library("signin.so");
  ASSERT_TRUE(library.loaded()) << library.error();
  fake_host host;
  super_interface* first = library.open(&host);
  super_interface* second = library.open(&host);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  library.close(first);
  library.close(second);
  library.close(nullptr);
}

// No server runs here, so the list comes from the file in data/. The calls go through the signin
// interface, so a slot out of order in the module's table would show up as a wrong result.
TEST(signin_module, builtin_sign_in_through_the_module_file) {
  signin_test::signin_env env;
  env.dir.write("debug.txt", "");
  env.dir.write("data/sh.txt", signin_test::packed_list({{"600000", "PF"}, {"600004", "BY"}}));
  module_library library("signin.so");
  ASSERT_TRUE(library.loaded()) << library.error();
  auto* instance = static_cast<signin*>(library.open(&env.host));
  ASSERT_NE(instance, nullptr);
  env.host.set_module(MODULE_SIGNIN, instance);

  // The market is 0 until a sign-in has loaded the lists, while the digest needs no sign-in.
  EXPECT_EQ(instance->get_market(600000), 0);
  char digest[40] = {};
  EXPECT_EQ(instance->md5_hex("abc", digest, sizeof digest), 32u);
  EXPECT_STREQ(digest, "900150983cd24fb0d6963f7d28e17f72");
  ASSERT_TRUE(instance->login("", ""));
  EXPECT_EQ(instance->get_stock_pool(nullptr, 0), 2);
  stock_entry pool[2];
  EXPECT_EQ(instance->copy_stock_pool(pool, 2), 2);
  EXPECT_STREQ(pool[1].code, "600004");
  user_info info;
  EXPECT_EQ(instance->get_user_info(&info), 0);
  EXPECT_STREQ(info.user_name, "a");
  EXPECT_EQ(instance->get_version(), 0);
  EXPECT_EQ(instance->get_market(600004), 2);
  instance->logout();
  EXPECT_EQ(env.herald.logouts(), std::vector<std::string>{"a"});
  // The built-in sign-in starts no session check, so signing out adds no MSG_SESSION_END.
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN});

  // Taken out of the host first, so the host is not left with a pointer to a closed instance.
  env.host.set_module(MODULE_SIGNIN, nullptr);
  library.close(instance);
}

}  // namespace
