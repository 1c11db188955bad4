#include "gui/web/desk_server.h"

#include <httplib.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui/web/access_token.h"
#include "gui/web/request_guard.h"

namespace {

// The file under `dir` that a request path names, or "" when the path is
// not a plain relative name (only letters, digits and ._-/, no segment
// starting with '.') or the file lies outside `dir` once resolved.
std::string served_file(const std::string& dir, const std::string& path) {
  std::string relative = path == "/" ? "index.html" : path.substr(1);
  if (relative.empty() || relative.size() > 200) return std::string();
  char previous = '/';
  for (char c : relative) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == '/';
    if (!plain || (previous == '/' && (c == '.' || c == '/'))) return std::string();
    previous = c;
  }
  char resolved[PATH_MAX], root[PATH_MAX];
  if (!realpath((dir + relative).c_str(), resolved) || !realpath(dir.c_str(), root)) return std::string();
  const std::string r(resolved), base = std::string(root) + "/";
  return r.compare(0, base.size(), base) == 0 ? r : std::string();
}

const char* mime_of(const std::string& file) {
  auto ends = [&](const char* suffix) {
    const std::string s(suffix);
    return file.size() >= s.size() && file.compare(file.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

constexpr const char* missing_page =
    "<!doctype html><meta charset=utf-8><title>Tarsel</title>"
    "<p>桌面页面没有安装 (程序目录下缺少 web/index.html)。</p>";

}  // namespace

struct desk_server::state {
  httplib::Server server;
  std::thread thread;
  desk_guard guard;
  std::string web_dir;
  command_handler handler;
  event_hub hub;
  std::atomic<std::size_t> event_pages{0};
  std::atomic<bool> running{false};
};

desk_server::desk_server() : state_(std::make_unique<state>()) {}

desk_server::~desk_server() { stop(); }

int desk_server::port() const { return state_->guard.port; }

std::string desk_server::address() const {
  return "http://127.0.0.1:" + std::to_string(state_->guard.port) + "/?token=" + state_->guard.token;
}

event_hub& desk_server::events() { return state_->hub; }

bool desk_server::start(int port, const std::string& web_dir, command_handler handler) {
  state& s = *state_;
  if (s.running.load()) return true;
  s.guard.token = make_access_token();
  if (s.guard.token.empty()) return false;
  s.web_dir = web_dir;
  s.handler = std::move(handler);
  httplib::Server& server = s.server;
  server.set_payload_max_length(max_body_bytes);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_max_count(100);

  server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    desk_request r;
    r.method = req.method;
    r.path = req.path;
    r.query_token = req.has_param("token") ? req.get_param_value("token") : std::string();
    r.host = req.get_header_value("Host");
    r.cookie = req.get_header_value("Cookie");
    r.content_type = req.get_header_value("Content-Type");
    r.has_origin = req.has_header("Origin");
    r.origin = req.get_header_value("Origin");
    switch (s.guard.judge(r)) {
      case desk_verdict::answer:
        return httplib::Server::HandlerResponse::Unhandled;
      case desk_verdict::set_cookie:
        res.status = 302;
        res.set_header("Set-Cookie", s.guard.set_cookie_value());
        res.set_header("Location", "/");
        res.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Handled;
      case desk_verdict::refuse:
        break;
    }
    res.status = 403;
    res.set_content("{\"error\":\"forbidden\"}", "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Get("/api/events", [&s](const httplib::Request&, httplib::Response& res) {
    if (s.event_pages.fetch_add(1) >= max_event_pages) {
      s.event_pages.fetch_sub(1);
      res.status = 503;
      return;
    }
    auto box = s.hub.subscribe();
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{});
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [box, last](std::size_t, httplib::DataSink& sink) {
          const std::string text = event_hub::next_batch(*box, *last, std::chrono::milliseconds(15000));
          if (text.empty()) {
            sink.done();
            return true;
          }
          *last = std::chrono::steady_clock::now();
          return sink.write(text.data(), text.size());
        },
        [&s, box](bool) {
          s.hub.unsubscribe(box);
          s.event_pages.fetch_sub(1);
        });
  });

  server.Post(R"(/api/([a-z_]+))", [&s](const httplib::Request& req, httplib::Response& res) {
    int status = 200;
    std::string answer;
    try {
      answer = s.handler ? s.handler(req.matches[1], req.body, &status) : std::string("{\"error\":\"no desk\"}");
    } catch (...) {
      status = 500;
      answer = "{\"error\":\"internal\"}";
    }
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(answer, "application/json");
  });

  server.Get(R"(/.*)", [&s](const httplib::Request& req, httplib::Response& res) {
    const std::string file = served_file(s.web_dir, req.path);
    std::string content;
    if (!file.empty()) {
      if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
        std::fclose(f);
        res.set_content(content, mime_of(file));
        return;
      }
    }
    if (req.path == "/") {
      res.set_content(missing_page, "text/html; charset=utf-8");
      return;
    }
    res.status = 404;
  });

  const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1) : server.bind_to_any_port("127.0.0.1");
  if (bound <= 0) return false;
  s.guard.port = bound;
  s.running = true;
  s.thread = std::thread([&server] { server.listen_after_bind(); });
  return true;
}

void desk_server::stop() {
  state& s = *state_;
  if (!s.running.exchange(false)) return;
  s.hub.close();  // the event streams end at once
  s.server.stop();
  if (s.thread.joinable()) s.thread.join();
}
