// Which requests the browser desk's server answers. The server listens on
// 127.0.0.1 only, but any page the person's browser opens, and any program
// of another local user, can reach that port; so every request that reads
// or changes the desk must prove it comes from the page this program
// opened:
//
//   - the Host header is exactly "127.0.0.1:<port>" or "localhost:<port>"
//     (a page of another site that rebinds its name to 127.0.0.1 sends its
//     own name), for every request;
//   - the page's own files (GET outside /api/) hold no secret and need
//     nothing more: the page loads without any credential;
//   - everything under /api/ (the commands and the event stream) carries
//     the access token in the header X-Tarsel-Token. The token reaches the
//     page in the printed address's fragment, which no browser sends to a
//     server, and the page keeps it in its origin's sessionStorage. No
//     cookie is read: a browser sends a host's cookies to all its ports, so
//     a page on another port of 127.0.0.1 could read or toss one;
//   - a state change is a POST with Content-Type exactly "application/json"
//     and, like every /api/ request, when the browser sends an Origin,
//     "http://" + the Host (a cross-origin page cannot send the token
//     header without a preflight, which this server never answers).
//
// A refused request gets 403 and changes nothing. No CORS header is ever
// sent. The decision is a pure function of the request, so it is tested
// (and fuzzed) apart from the server.
#pragma once

#include <string>

struct desk_request {
  std::string method;        // "GET", "POST", ...
  std::string path;          // without the query
  std::string host;          // the Host header
  std::string token;         // the X-Tarsel-Token header, "" when absent
  std::string content_type;  // the Content-Type header
  std::string origin;        // the Origin header, "" when not sent
  bool has_origin = false;
};

enum class desk_verdict {
  answer,  // go on to the route
  refuse,  // 403, nothing changed
};

struct desk_guard {
  static constexpr const char* token_header = "X-Tarsel-Token";

  int port = 0;
  std::string token;

  desk_verdict judge(const desk_request& request) const;
};

// Whether `path` is under /api/ (needs the token).
bool desk_api_path(const std::string& path);
