#include "gui/http_server/request_guard.h"

#include "gui/http_server/access_token.h"

bool desk_api_path(const std::string& path) { return path.compare(0, 5, "/api/") == 0 || path == "/api"; }

desk_verdict desk_guard::judge(const desk_request& r) const {
  if (token.empty() || port <= 0) return desk_verdict::refuse;
  const std::string p = std::to_string(port);
  if (r.host != "127.0.0.1:" + p && r.host != "localhost:" + p) return desk_verdict::refuse;
  if (r.method != "GET" && r.method != "POST") return desk_verdict::refuse;
  if (!desk_api_path(r.path)) return r.method == "GET" ? desk_verdict::answer : desk_verdict::refuse;
  if (!same_token(r.token, token)) return desk_verdict::refuse;
  if (r.has_origin && r.origin != "http://" + r.host) return desk_verdict::refuse;
  if (r.method == "POST" && r.content_type != "application/json") return desk_verdict::refuse;
  return desk_verdict::answer;
}
