// Signing in against a real vendor web server on loopback: the request the
// server receives, how its answer is read, what the instance then holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "signin/get_stock.h"
#include "signin/md5_digest.h"
#include "signin/tests/signin_test_env.h"
#include "tests/http_server.h"

namespace {

constexpr const char* login_path = "/mytarsel/soft_login_new2.php";
constexpr const char* session_path = "/mytarsel/check_session.php";

// The answer is INI text: loginstate decides the result and session is what the instance keeps
// from it.
std::string login_answer(const std::string& state, const std::string& session) {
  return "[INFO]\r\nloginstate=" + state + "\r\nsession=" + session + "\r\n";
}

// One loopback server plays both the web server of the settings and the data server, and its login
// answer succeeds unless a test puts another one. Each test makes its get_stock as a local, so it
// is destroyed before the server and the host it uses.
class signin_login : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    env.write_config(server.base_url());
    env.database.calendar.data_host = server.base_url();
    server.put(login_path, login_answer("1", "sess1"));
    server.put(session_path, "true");
  }

  // The hardware address is a fixed text, captured by value because the callable outlives this
  // function. The short watchdog timing keeps signing out from holding up a test.
  get_stock_options options(const std::string& mac = "0a1b2c3d4e5f") {
    get_stock_options o;
    o.timing = watchdog_timing{20, 5};  // a stop is seen within 5 ms
    o.hardware_address = [mac] { return mac; };
    return o;
  }
  // The one sign-in request the server received.
  test_support::http_request_record login_request() {
    // The count check is not fatal. With no request found an empty record comes back, and looking
    // up a value in its query then throws, which fails the test as well.
    std::vector<test_support::http_request_record> found;
    for (const auto& r : server.requests())
      if (r.path == login_path) found.push_back(r);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? test_support::http_request_record{} : found.back();
  }
  std::string reply_file() const { return platform::temp_dir() + "temp09679_.txt"; }

  signin_test::signin_env env;
  test_support::http_test_server server;
};

// Fewer than 3 bytes in either the name or the password means guest: ab with a long password does,
// and so does abc with xy, while abc with def is sent as it stands. The guest password is hashed
// before sending; one given by the caller is passed on unchanged.
TEST_F(signin_login, short_input_signs_in_as_the_guest_account) {
  struct row {
    std::string user, pass;
    bool guest;
  };
  const row rows[] = {
      {"ab", "secret-digest", true}, {"abc", "xy", true},  {"", "", true},
      {"abc", "def", false},         {"zhang", "0123456789abcdef0123456789abcdef", false},
  };
  for (const row& r : rows) {
    server.clear_requests();
    get_stock instance(&env.host, options());
    ASSERT_TRUE(instance.login(r.user.c_str(), r.pass.c_str())) << r.user;
    const auto query = signin_test::query_of(login_request().target);
    EXPECT_EQ(query.at("user"), r.guest ? "b" : r.user) << r.user << "/" << r.pass;
    EXPECT_EQ(query.at("pass"), r.guest ? md5_hex_digest("tovqan") : r.pass) << r.user << "/" << r.pass;
    user_info info;
    ASSERT_EQ(instance.get_user_info(&info), 0);
    EXPECT_STREQ(info.user_name, r.guest ? "b" : r.user.c_str());
    instance.logout();
  }
}

// One-letter input selects the guest account, here with a name and password changed in the
// settings, so a value fixed in the code would fail.
TEST_F(signin_login, guest_account_comes_from_the_settings) {
  env.write_config(server.base_url(), "10.1.2.3", "visitor", "s3cret");
  get_stock instance(&env.host, options());
  ASSERT_TRUE(instance.login("x", "y"));
  const auto query = signin_test::query_of(login_request().target);
  EXPECT_EQ(query.at("user"), "visitor");
  EXPECT_EQ(query.at("pass"), md5_hex_digest("s3cret"));
}

TEST_F(signin_login, values_arrive_intact_however_they_are_spelt) {
  struct row {
    std::string user, pass;
  };
  // The values hold characters with a meaning in URLs, or raw GBK bytes. A plain & would split a
  // value into another parameter, which the size check catches, and # would cut off the rest.
  // query_of leaves + alone, so a space spelt as + would not compare equal.
  const row rows[] = {{"a&b c", "p#w d&x=1"}, {"name+plus", "100%sure"}, {"\xd5\xc5\xc8\xfd", "pass?word"}};
  for (const row& r : rows) {
    server.clear_requests();
    get_stock instance(&env.host, options());
    ASSERT_TRUE(instance.login(r.user.c_str(), r.pass.c_str()));
    const auto request = login_request();
    const auto query = signin_test::query_of(request.target);
    EXPECT_EQ(query.size(), 3u) << request.target;
    EXPECT_EQ(query.at("user"), r.user);
    EXPECT_EQ(query.at("pass"), r.pass);
    EXPECT_EQ(query.at("mac"), "0a1b2c3d4e5f");
    EXPECT_EQ(request.target.find(' '), std::string::npos);
    instance.logout();
  }
}

TEST_F(signin_login, request_goes_to_the_login_script_of_the_web_server) {
  // The setting without its trailing slash gets one.
  std::string base = server.base_url();
  base.pop_back();
  env.write_config(base);
  get_stock instance(&env.host, options());
  ASSERT_TRUE(instance.login("zhang", "0123456789abcdef"));
  const auto request = login_request();
  EXPECT_EQ(request.method, "GET");
  // rfind with position 0 can only match at the start, so this is a prefix test. It also fixes the
  // order user, pass, mac.
  EXPECT_EQ(request.target.rfind(std::string(login_path) + "?user=zhang&pass=0123456789abcdef&mac=0a1b2c3d4e5f", 0),
            0u)
      << request.target;
}

TEST_F(signin_login, without_a_hardware_address_the_url_ends_in_mac) {
  get_stock instance(&env.host, options(""));
  ASSERT_TRUE(instance.login("zhang", "0123456789abcdef"));
  const std::string target = login_request().target;
  ASSERT_GE(target.size(), 5u);
  EXPECT_EQ(target.substr(target.size() - 5), "&mac=");
}

// States 1 and 2 sign in; 0, an empty state and a1, where the digit does not come first, are
// refusals. After a refusal get_user_info returns -1, so callers see nothing of the answer.
TEST_F(signin_login, answer_decides_by_login_state) {
  struct row {
    std::string state;
    bool signed_in;
  };
  for (const row& r : {row{"1", true}, row{"2", true}, row{"0", false}, row{"a1", false}, row{"", false}}) {
    server.put(login_path, login_answer(r.state, "s-" + r.state));
    get_stock instance(&env.host, options());
    EXPECT_EQ(instance.login("zhang", "0123456789abcdef"), r.signed_in) << r.state;
    user_info info;
    EXPECT_EQ(instance.get_user_info(&info), r.signed_in ? 0 : -1);
    if (r.signed_in) {
      EXPECT_STREQ(info.session, ("s-" + r.state).c_str());
    }
    // The answer file is deleted after a sign-in and left after a refusal.
    EXPECT_EQ(platform::file_exists(reply_file()), !r.signed_in) << r.state;
    // The file name is the same for every row, so a file left by the refusal of 0 would satisfy
    // the check for a1 if it were not removed here.
    platform::delete_file(reply_file());
    instance.logout();
  }
  EXPECT_TRUE(env.output.messages().empty()) << "a refusal shows no message";
}

// The body contains loginstate=1 but has no [INFO] line, so the text does not count. The refusal
// must come before the login broadcast and the first session check.
TEST_F(signin_login, answer_without_an_info_section_is_a_refusal) {
  server.put(login_path, "<html><body>loginstate=1</body></html>");
  get_stock instance(&env.host, options());
  EXPECT_FALSE(instance.login("zhang", "0123456789abcdef"));
  EXPECT_EQ(env.broadcast_count(MSG_LOGIN), 0u);
  EXPECT_EQ(server.request_count(session_path), 0u);
}

TEST_F(signin_login, a_long_session_is_cut_to_its_field_and_a_name_of_49_bytes_fits) {
  server.put(login_path, login_answer("1", std::string(60, 'k')));
  const std::string long_name(49, 'n');
  get_stock instance(&env.host, options());
  ASSERT_TRUE(instance.login(long_name.c_str(), "0123456789abcdef"));
  user_info info;
  // Filled with a non-zero pattern first, so the zero check below proves that the session field is
  // written to its end and not just up to the terminator.
  std::memset(&info, 0x5a, sizeof info);
  ASSERT_EQ(instance.get_user_info(&info), 0);
  EXPECT_EQ(std::string(info.session), std::string(49, 'k'));
  EXPECT_EQ(std::string(info.user_name), long_name);
  EXPECT_STREQ(info.data_server_url, "") << "only the built-in reply names a data server";
  for (std::size_t i = 49; i < sizeof info.session; ++i) EXPECT_EQ(info.session[i], 0);
  EXPECT_EQ(signin_test::query_of(login_request().target).at("user"), long_name) << "sent in full";
}

TEST_F(signin_login, a_name_the_account_files_cannot_hold_is_refused_before_any_request) {
  // 50 bytes is one more than the longest name accepted. The others hold a slash, a backslash or a
  // control byte; in the last one D5 C5 is a complete GBK pair, so the backslash after it stands
  // alone and is refused.
  const std::string refused[] = {std::string(50, 'n'), "../x", "a/b", "tab\there", "del\x7f", "back\\slash",
                                 "\xd5\xc5\\"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    get_stock instance(&env.host, options());
    EXPECT_FALSE(instance.login(name.c_str(), "0123456789abcdef"));
    user_info info;
    EXPECT_EQ(instance.get_user_info(&info), -1);
  }
  for (const auto& r : server.requests()) EXPECT_NE(r.path, login_path) << r.target;
  EXPECT_EQ(env.output.messages(), std::vector<std::string>(std::size(refused), "错误提示|用户名不合法|0"));
  EXPECT_EQ(env.broadcast_count(MSG_LOGIN), 0u);

  // A second byte 0x5C of a GBK pair is part of a character; names shorter
  // than 3 bytes ("..") take the guest account before the rule applies.
  for (const std::string& name : {std::string("\xb1\x5c\xb1\x5c"), std::string("..")}) {
    get_stock instance(&env.host, options());
    EXPECT_TRUE(instance.login(name.c_str(), "0123456789abcdef")) << name;
    instance.logout();
  }
}

// Each failed attempt adds one message: the three faulty answers give 3, and the connection nobody
// accepts makes it 4. A refusal by the server, by contrast, stays silent.
TEST_F(signin_login, unreachable_server_shows_one_message) {
  for (const auto fault : {test_support::http_fault::server_error, test_support::http_fault::not_found,
                           test_support::http_fault::short_body}) {
    server.inject(login_path, fault);
    get_stock instance(&env.host, options());
    EXPECT_FALSE(instance.login("zhang", "0123456789abcdef"));
    user_info info;
    EXPECT_EQ(instance.get_user_info(&info), -1);
  }
  const auto messages = env.output.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "错误提示|不能连接登陆服务器|0");
  EXPECT_EQ(env.broadcast_count(MSG_LOGIN), 0u);

  env.write_config("http://127.0.0.1:1/");  // nothing listens there
  get_stock instance(&env.host, options());
  EXPECT_FALSE(instance.login("zhang", "0123456789abcdef"));
  EXPECT_EQ(env.output.messages().size(), 4u);
}

TEST_F(signin_login, login_is_broadcast_before_the_watchdog_starts) {
  get_stock instance(&env.host, options());
  std::string seen_user, seen_session;
  // 99 is a count the traces will not reach, so the comparison with 0 fails if the login broadcast
  // never ran the hook.
  std::size_t watchdog_traces_at_login = 99;
  // Runs inside login, while the broadcast is being sent. The user info must already be complete
  // and readable at that point.
  env.database.on_code = [&](int code) {
    if (code != MSG_LOGIN) return;
    user_info info;
    if (instance.get_user_info(&info) == 0) {
      seen_user = info.user_name;
      seen_session = info.session;
    }
    watchdog_traces_at_login = env.output.trace_count("begin check session");
  };
  ASSERT_TRUE(instance.login("zhang", "0123456789abcdef"));
  EXPECT_EQ(seen_user, "zhang");
  EXPECT_EQ(seen_session, "sess1");
  EXPECT_EQ(watchdog_traces_at_login, 0u);
  EXPECT_EQ(env.output.trace_count("begin check session"), 1u);
  // Checked before signing out, because the end of a session adds MSG_SESSION_END to the list.
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN});
  instance.logout();
}

// debug.txt replaces the whole exchange with the web server: the user is a, neither script is
// asked and no watchdog starts. The data server named in the built-in reply is only reported; the
// list is fetched from the one the database module names.
TEST_F(signin_login, builtin_mode_asks_nothing_of_the_web_server) {
  env.dir.write("debug.txt", "");
  server.put("/data/sh.txt", signin_test::packed_list({{"600000", "PF"}}));
  get_stock instance(&env.host, options());
  ASSERT_TRUE(instance.login("zhang", "0123456789abcdef"));
  EXPECT_EQ(server.request_count(login_path), 0u);
  EXPECT_EQ(server.request_count(session_path), 0u);
  EXPECT_EQ(server.request_count("/data/sh.txt"), 1u) << "the lists still come from the data server";
  user_info info;
  ASSERT_EQ(instance.get_user_info(&info), 0);
  EXPECT_STREQ(info.user_name, "a");
  EXPECT_STREQ(info.data_server_url, "http://10.1.2.3:8080/");
  EXPECT_EQ(instance.get_market(600000), 2);
  EXPECT_EQ(env.broadcast_codes(), std::vector<int>{MSG_LOGIN});
  EXPECT_EQ(env.output.trace_count("begin check session"), 0u);
}

TEST_F(signin_login, signing_in_again_signs_out_first) {
  server.put("/data/sh.txt", signin_test::packed_list({{"600000", "PF"}}));
  get_stock instance(&env.host, options());
  ASSERT_TRUE(instance.login("zhang", "0123456789abcdef"));
  ASSERT_EQ(instance.get_stock_pool(nullptr, 0), 1);
  // The second login signs zhang out by itself, which the herald sees, and empties the pool before
  // loading, so the one stock is counted once.
  ASSERT_TRUE(instance.login("wang", "0123456789abcdef"));
  EXPECT_EQ(env.herald.logouts(), std::vector<std::string>{"zhang"});
  EXPECT_EQ(instance.get_stock_pool(nullptr, 0), 1) << "the pool is not doubled";
  // MSG_SESSION_END may arrive after the call that ended the session has returned, so it is waited
  // for. The counts are totals: 1 after the second login, 2 after the logout.
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 1));
  instance.logout();
  ASSERT_TRUE(env.wait_for_broadcasts(MSG_SESSION_END, 2));
  EXPECT_EQ(env.herald.logouts(), (std::vector<std::string>{"zhang", "wang"}));
}

TEST_F(signin_login, secrets_never_reach_the_trace) {
  server.put(login_path, login_answer("1", "topsecretsession"));
  get_stock instance(&env.host, options());
  ASSERT_TRUE(instance.login("zhang", "fedcba9876543210fedcba9876543210"));
  instance.logout();
  // The fragment searched for occurs twice in the password, so a trace that shows only the first
  // half is caught too.
  for (const auto& line : env.output.traces()) {
    EXPECT_EQ(line.find("fedcba9876543210"), std::string::npos) << line;
    EXPECT_EQ(line.find("topsecretsession"), std::string::npos) << line;
  }
}

}  // namespace
