// Signing in (slot 2): against the vendor web server's login script, or,
// with the marker file "debug.txt" in the current directory, from the
// built-in reply without any request to the vendor web server.
#include <string>

#include "platform/debug_trace.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "signin/get_stock.h"
#include "signin/login_reply.h"
#include "signin/md5_digest.h"
#include "signin/signin_settings.h"
#include "support/http_fetcher.h"
#include "support/percent_encoding.h"
#include "support/user_name.h"
#include "support/vendor_address.h"

namespace {

constexpr const char* builtin_marker = "debug.txt";
constexpr const char* login_script = "mytarsel/soft_login_new2.php";
constexpr const char* session_script = "mytarsel/check_session.php";
constexpr const char* login_reply_file = "temp09679_.txt";
constexpr const char* session_reply_file = "temp0r544_.txt";

// The test user of the built-in reply and its session. The session is no
// secret: it names no session on any server and is never sent anywhere.
constexpr const char* builtin_user = "a";
constexpr const char* builtin_session = "7d3f0c2a9b8e4f61a5c0d2e9b7f41a36";
constexpr const char* builtin_body = "built-in sign-in reply: offline test user";

// Inputs shorter than this sign in as the guest account.
constexpr std::size_t min_input_length = 3;

std::string builtin_reply(const signin_settings& settings) {
  return std::string(builtin_user) + "&" + builtin_session + "&" + host_of_url(settings.web_server) + "%" +
         builtin_body;
}

}  // namespace

bool get_stock::login(const char* user_name, const char* password) {
  try {
    // A second sign-in without a sign-out would leave two watchdogs and a
    // doubled pool; sign the previous user out first.
    sign_out();
    if (platform::file_exists(builtin_marker)) return builtin_login();
    return server_login(user_name, password);
  } catch (...) {
    return false;
  }
}

bool get_stock::server_login(const char* user_name, const char* password) {
  const signin_settings settings = read_signin_settings();
  std::string user = user_name ? user_name : "";
  std::string pass = password ? password : "";
  if (user.size() < min_input_length || pass.size() < min_input_length) {
    user = settings.guest_user;
    // No guest password configured: nothing to digest, the value stays empty.
    pass = settings.guest_password.empty() ? std::string() : md5_hex_digest(settings.guest_password);
  }
  // Names the account files cannot hold, or that the user record would cut
  // (two names sharing one account), never reach the server.
  if (!is_valid_user_name(user)) {
    platform::show_message("错误提示", "用户名不合法", platform::MB_OK);
    return false;
  }
  // Kept even when the sign-in fails below.
  user_name_ = user;

  const std::string url = vendor_address(settings.web_server, login_script) + "?user=" + percent_encode(user) +
                          "&pass=" + percent_encode(pass) + "&mac=" + percent_encode(hardware_address_());
  const std::string& temp_dir = platform::temp_dir();
  const std::string reply_path = temp_dir + login_reply_file;
  if (temp_dir.empty() || settings.web_server.empty() || !http_get_to_file(url, reply_path, http_reply_limit)) {
    platform::show_message("错误提示", "不能连接登陆服务器", platform::MB_OK);
    return false;
  }

  const login_reply reply = read_login_reply_file(reply_path);
  if (reply.login_state == 0) return false;  // refused; the reply file stays
  session_ = reply.session;

  {
    // The lists and what the sign-in's broadcast fetches (the listing
    // dates) share one deadline: a trickling server holds the sign-in no
    // longer than one transfer may take.
    http_operation_scope one_deadline;
    load_lists();
    signed_in_ = true;
    if (host_) host_->broadcast(MSG_LOGIN, 0);
  }

  session_check check;
  check.url = vendor_address(settings.web_server, session_script) + "?user=" + percent_encode(user_name_) +
              "&session=" + percent_encode(session_);
  check.reply_path = temp_dir + session_reply_file;
  check.host = host_;
  watchdog_.start(std::move(check));

  platform::delete_file(reply_path);
  return true;
}

bool get_stock::builtin_login() {
  const signin_settings settings = read_signin_settings();
  const split_reply parts = split_login_reply(builtin_reply(settings));
  user_name_ = parts.user_name;
  session_ = parts.session;
  data_server_url_ = builtin_data_server_url(settings.data_host);  // replaces the reply's host at once
  platform::debug_trace("%s", parts.body.c_str());

  {
    http_operation_scope one_deadline;  // as in login
    load_lists();
    signed_in_ = true;
    if (host_) host_->broadcast(MSG_LOGIN, 0);
  }
  return true;
}
