// Which requests the browser desk's server answers. The server listens on
// 127.0.0.1 only, but any page the person's browser opens, and any program
// of another local user, can reach that port; so every request must prove
// it comes from the page this program opened:
//
//   - the first visit carries the access token in the query (?token=...):
//     it gets the cookie "tarsel_<port>" (Path=/, HttpOnly, SameSite=Strict,
//     no Domain; cookies ignore ports, so each run's port names its own) and
//     a redirect to the relative "/", which drops the token from the
//     address bar;
//   - every other request carries that cookie;
//   - the Host header is exactly "127.0.0.1:<port>" or "localhost:<port>"
//     (a page of another site that rebinds its name to 127.0.0.1 sends its
//     own name);
//   - a state change is a POST with Content-Type exactly "application/json"
//     (a form or a plain-text POST of another page cannot send it without a
//     preflight, which this server never answers) and, when the browser
//     sends an Origin, "http://" + the Host.
//
// A refused request gets 403 and changes nothing. No CORS header is ever
// sent. The decision is a pure function of the request, so it is tested
// (and fuzzed) apart from the server.
#pragma once

#include <string>

struct desk_request {
  std::string method;          // "GET", "POST", ...
  std::string path;            // without the query
  std::string query_token;     // the value of ?token=, "" when absent
  std::string host;            // the Host header
  std::string cookie;          // the Cookie header, whole
  std::string content_type;    // the Content-Type header
  std::string origin;          // the Origin header, "" when not sent
  bool has_origin = false;
};

enum class desk_verdict {
  answer,          // go on to the route
  set_cookie,      // answer 302 to "/" with the session cookie
  refuse,          // 403, nothing changed
};

struct desk_guard {
  int port = 0;
  std::string token;

  desk_verdict judge(const desk_request& request) const;
  // The cookie's name and the Set-Cookie value of the first visit.
  std::string cookie_name() const;
  std::string set_cookie_value() const;
};

// The value of cookie `name` in a Cookie header ("a=1; b=2"); "" when
// absent.
std::string cookie_value(const std::string& header, const std::string& name);
