// The sign-in instance's pool, identity and market operations. Signed-in
// states come from the built-in sign-in ("debug.txt" in the current
// directory) with no data server named, so the lists are read from the
// local "data/" files as the tests write them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "signin/get_stock.h"
#include "signin/tests/signin_test_env.h"

namespace {

using signin_test::list_row;
using signin_test::packed_list;

class signin_instance : public ::testing::Test {
 protected:
  void sign_in_builtin() {
    env.dir.write("debug.txt", "");
    ASSERT_TRUE(instance.login("", ""));
  }
  void write_lists(const std::vector<list_row>& sh, const std::vector<list_row>& sz,
                   const std::vector<list_row>& zs) {
    env.dir.write("data/sh.txt", packed_list(sh));
    env.dir.write("data/sz.txt", packed_list(sz));
    env.dir.write("data/zs.txt", packed_list(zs));
  }

  signin_test::signin_env env;
  get_stock instance{&env.host};
};

TEST_F(signin_instance, fresh_instance_answers_minus_one_where_a_user_is_needed) {
  std::vector<stock_entry> pool(4);
  user_info info;
  std::memset(&info, 0x5a, sizeof info);
  EXPECT_EQ(instance.get_stock_pool(pool.data(), 4), -1);
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), -1);
  EXPECT_EQ(instance.get_version(), -1);
  EXPECT_EQ(instance.copy_stock_pool(pool.data(), 4), -1);
  EXPECT_EQ(instance.get_user_info(&info), -1);
  EXPECT_EQ(static_cast<unsigned char>(info.session[0]), 0x5a);  // untouched
  for (int code : {0, 1, 600000, 568, -1}) EXPECT_EQ(instance.get_market(code), 0);
  char digest[32];
  EXPECT_EQ(instance.md5_hex("abc", digest, sizeof digest), 32u);
  instance.logout();
  EXPECT_TRUE(env.herald.logouts().empty());
  EXPECT_TRUE(env.host.broadcasts().empty());
}

TEST_F(signin_instance, on_message_ignores_every_code) {
  for (int code : {MSG_START, MSG_STOP, MSG_LOGIN, MSG_SESSION_INVALID, MSG_SESSION_END, MSG_DAY_END, 12345})
    EXPECT_EQ(instance.on_message(code, 7), 0);
}

TEST_F(signin_instance, md5_hex_copies_at_most_the_maximum_without_terminator) {
  const std::string digest = "900150983cd24fb0d6963f7d28e17f72";  // MD5("abc")
  struct row {
    unsigned max;
    unsigned result;
  };
  for (const row r : {row{10, 10}, row{100, 32}, row{32, 32}, row{0, 0}, row{1, 1}}) {
    char out[101];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(instance.md5_hex("abc", out, r.max), r.result) << r.max;
    EXPECT_EQ(std::string(out, r.result), digest.substr(0, r.result));
    EXPECT_EQ(out[r.result], '#') << "nothing written past the copied digits";
  }
  EXPECT_EQ(instance.md5_hex("abc", nullptr, 0), 32u);
  EXPECT_EQ(instance.md5_hex("abc", nullptr, 100), 32u);
  EXPECT_EQ(instance.md5_hex(nullptr, nullptr, 0), 0u);
}

TEST_F(signin_instance, builtin_sign_in_fills_the_user_record) {
  sign_in_builtin();
  user_info info;
  std::memset(&info, 0x5a, sizeof info);
  ASSERT_EQ(instance.get_user_info(&info), 0);
  EXPECT_STREQ(info.user_name, "a");
  EXPECT_EQ(std::strlen(info.session), 32u);
  EXPECT_EQ(std::string(info.session).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_STREQ(info.data_server_url, "http://10.1.2.3:8080/");
  // Zero after every terminator, and in the reserved bytes.
  for (std::size_t i = std::strlen(info.session); i < sizeof info.session; ++i) EXPECT_EQ(info.session[i], 0);
  for (std::size_t i = 1; i < sizeof info.user_name; ++i) EXPECT_EQ(info.user_name[i], 0);
  for (std::size_t i = std::strlen(info.data_server_url); i < sizeof info.data_server_url; ++i)
    EXPECT_EQ(info.data_server_url[i], 0);
  for (unsigned char b : info.reserved) EXPECT_EQ(b, 0);
  EXPECT_EQ(instance.get_version(), 0);
}

TEST_F(signin_instance, pool_copies_answer_the_smaller_of_maximum_and_size) {
  write_lists({{"600000", "A"}}, {{"000001", "B"}}, {{"1A0001", "C"}});
  sign_in_builtin();
  struct row {
    unsigned max;
    int result;
    int copied;
  };
  for (const row r : {row{5, 3, 3}, row{3, 3, 3}, row{2, 2, 2}, row{0, 3, 0}}) {
    std::vector<stock_entry> out(6);
    std::memset(out.data(), 0x5a, out.size() * sizeof(stock_entry));
    EXPECT_EQ(instance.get_stock_pool(out.data(), r.max), r.result) << r.max;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(out[i].code[0] == 0x5a, i >= r.copied) << "entry " << i << " with maximum " << r.max;

    std::memset(out.data(), 0x5a, out.size() * sizeof(stock_entry));
    EXPECT_EQ(instance.copy_stock_pool(out.data(), r.max), r.result) << r.max;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i].code[0] == 0x5a, i >= r.copied);
  }
  EXPECT_EQ(instance.get_stock_pool(nullptr, 5), 3);
  std::vector<stock_entry> out(3);
  ASSERT_EQ(instance.copy_stock_pool(out.data(), 3), 3);
  EXPECT_EQ(signin_test::code_of(out[0]), "1A0001");
  EXPECT_EQ(signin_test::code_of(out[1]), "000001");
  EXPECT_EQ(signin_test::code_of(out[2]), "600000");
  EXPECT_EQ(std::string(out[2].name), "A");
}

TEST_F(signin_instance, empty_pool_loads_once_then_not_again_until_logout) {
  sign_in_builtin();  // no list files: the sign-in adds nothing
  testing::internal::CaptureStdout();
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "stock pool is empty\n");

  write_lists({{"600000", "A"}}, {}, {});
  testing::internal::CaptureStdout();
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), -1) << "the one loading attempt was spent";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "stock pool is empty\n");
  EXPECT_EQ(instance.copy_stock_pool(nullptr, 0), 0);
  EXPECT_EQ(instance.get_market(600000), 0);

  instance.logout();
  sign_in_builtin();  // loads the lists that now exist
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), 1);
  EXPECT_EQ(instance.get_market(600000), 2);
}

TEST_F(signin_instance, pending_lists_load_on_the_first_pool_request) {
  sign_in_builtin();
  write_lists({{"600000", "A"}}, {{"000002", "B"}}, {});
  EXPECT_EQ(instance.copy_stock_pool(nullptr, 0), 0) << "copy_stock_pool never loads";
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), 2);
  EXPECT_EQ(instance.get_market(2), 1);
}

TEST_F(signin_instance, logout_reports_empties_the_pool_and_keeps_the_markets) {
  write_lists({{"600000", "A"}}, {{"000001", "B"}}, {{"000300", "I"}});
  sign_in_builtin();
  ASSERT_EQ(instance.get_stock_pool(nullptr, 0), 3);
  instance.logout();
  EXPECT_EQ(env.herald.logouts(), std::vector<std::string>{"a"});
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), -1);
  EXPECT_EQ(instance.copy_stock_pool(nullptr, 0), -1);
  user_info info;
  EXPECT_EQ(instance.get_user_info(&info), -1);
  EXPECT_EQ(instance.get_market(600000), 2);
  EXPECT_EQ(instance.get_market(1), 1);
  EXPECT_EQ(instance.get_market(300), 3);
  instance.logout();  // signed out: nothing more
  EXPECT_EQ(env.herald.logouts().size(), 1u);
}

TEST_F(signin_instance, builtin_sign_in_broadcasts_login_and_runs_no_watchdog) {
  sign_in_builtin();
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN});
  instance.logout();
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN}) << "no watchdog, so no MSG_SESSION_END";
  EXPECT_EQ(env.output.trace_count("begin check session"), 0u);
  EXPECT_TRUE(env.output.traced_anywhere("built-in sign-in reply")) << "the reply's body goes to the trace";
}

TEST_F(signin_instance, without_a_herald_logout_still_signs_out) {
  env.host.set_module(MODULE_HERALD, nullptr);
  sign_in_builtin();
  instance.logout();
  user_info info;
  EXPECT_EQ(instance.get_user_info(&info), -1);
}

TEST_F(signin_instance, null_host_signs_in_without_broadcasting) {
  env.dir.write("debug.txt", "");
  get_stock alone(nullptr);
  EXPECT_TRUE(alone.login(nullptr, nullptr));
  user_info info;
  EXPECT_EQ(alone.get_user_info(&info), 0);
  alone.logout();
}

}  // namespace
