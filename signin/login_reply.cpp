/*
 * Extracts the sign-in result from two reply forms: INI text, read from a file or from memory with
 * the same keys and defaults, and a single line cut at its separators.
 */
#include "signin/login_reply.h"

#include "platform/ini_reader.h"
#include "support/leading_integer.h"

namespace {

constexpr const char* reply_section = "INFO";
constexpr const char* state_key = "loginstate";
constexpr const char* session_key = "session";

}  // namespace

login_reply read_login_reply_file(const std::string& path) {
  char state[login_state_max_chars + 1];
  char session[login_session_max_chars + 1];
  // A missing key yields "0", so a reply without a state gives login_state 0, which the sign-in
  // treats as refused.
  const unsigned state_length =
      platform::read_ini_string(reply_section, state_key, "0", state, sizeof state, path.c_str());
  const unsigned session_length =
      platform::read_ini_string(reply_section, session_key, "0", session, sizeof session, path.c_str());
  login_reply reply;
  reply.login_state =
      leading_integer(std::string_view(state, state_length), leading_blanks::refused, leading_sign::accepted);
  reply.session.assign(session, session_length);
  return reply;
}

login_reply read_login_reply_text(const char* text, std::size_t length) {
  char state[login_state_max_chars + 1];
  char session[login_session_max_chars + 1];
  const unsigned state_length =
      platform::read_ini_text(text, length, reply_section, state_key, "0", state, sizeof state);
  const unsigned session_length =
      platform::read_ini_text(text, length, reply_section, session_key, "0", session, sizeof session);
  login_reply reply;
  reply.login_state =
      leading_integer(std::string_view(state, state_length), leading_blanks::refused, leading_sign::accepted);
  reply.session.assign(session, session_length);
  return reply;
}

// Cuts at the first '%' before looking for '&', so an '&' in the body does no harm: "u&s&h%x&y"
// gives user "u", session "s", host "h" and body "x&y". Without any '&' the whole header is the
// user name.
split_reply split_login_reply(std::string_view text) {
  split_reply parts;
  const std::size_t percent = text.find('%');
  const std::string_view header = text.substr(0, percent);
  if (percent != std::string_view::npos) parts.body.assign(text.substr(percent + 1));

  const std::size_t first = header.find('&');
  const std::size_t last = header.rfind('&');
  std::string_view user = header.substr(0, first);
  while (!user.empty() && (user.front() == '\t' || user.front() == '\n' || user.front() == '\r'))
    user.remove_prefix(1);
  parts.user_name.assign(user);
  if (first != std::string_view::npos) {
    // With a single '&' both positions are equal: "u&h" has a host but no session. With more than
    // two, the session keeps the inner ones, so "u&a&b&h" gives "a&b".
    if (last > first) parts.session.assign(header.substr(first + 1, last - first - 1));
    parts.host.assign(header.substr(last + 1));
  }
  return parts;
}
