#include "gui/web/request_guard.h"

#include "gui/web/access_token.h"

namespace {

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::string cookie_value(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at <= header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    const std::string pair = trimmed(header.substr(at, end - at));
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    at = end + 1;
  }
  return std::string();
}

std::string desk_guard::cookie_name() const { return "tarsel_" + std::to_string(port); }

std::string desk_guard::set_cookie_value() const {
  return cookie_name() + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
}

desk_verdict desk_guard::judge(const desk_request& r) const {
  if (token.empty() || port <= 0) return desk_verdict::refuse;
  const std::string p = std::to_string(port);
  if (r.host != "127.0.0.1:" + p && r.host != "localhost:" + p) return desk_verdict::refuse;
  if (r.method == "POST") {
    if (r.content_type != "application/json") return desk_verdict::refuse;
    if (r.has_origin && r.origin != "http://" + r.host) return desk_verdict::refuse;
  } else if (r.method != "GET") {
    return desk_verdict::refuse;
  }
  if (same_token(cookie_value(r.cookie, cookie_name()), token)) return desk_verdict::answer;
  // The first visit: only a GET of the page itself may bring the token.
  if (r.method == "GET" && r.path == "/" && same_token(r.query_token, token)) return desk_verdict::set_cookie;
  return desk_verdict::refuse;
}
