#include "gui/http_server/desk_server.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/http_server/access_token.h"
#include "gui/http_server/request_guard.h"
#include "platform/regular_file.h"
#include "support/http_front.h"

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
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

constexpr const char* missing_page =
    "<!doctype html><meta charset=utf-8><title>Tarsel</title>"
    "<p>桌面页面没有安装 (程序目录下缺少 web/index.html)。</p>";

constexpr std::size_t max_page_file_bytes = 16 * 1024 * 1024;

bool command_name(const std::string& path, std::string* name) {
  if (path.compare(0, 5, "/api/") != 0 || path.size() == 5 || path.size() > 64) return false;
  for (std::size_t i = 5; i < path.size(); ++i)
    if (!((path[i] >= 'a' && path[i] <= 'z') || path[i] == '_')) return false;
  *name = path.substr(5);
  return true;
}

// The page's id from its header: 1 to 40 letters, digits, '_' or '-';
// anything else counts as no page.
std::string page_id(const std::string& header) {
  if (header.empty() || header.size() > 40) return std::string();
  for (char c : header)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return std::string();
  return header;
}

front_response json_answer(int status, std::string body) {
  front_response r;
  r.status = status;
  r.content_type = "application/json";
  r.body = std::move(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

}  // namespace

struct desk_server::state {
  std::unique_ptr<http_front> front;
  desk_guard guard;
  std::string web_dir;
  command_handler handler;
  event_hub::builder build;
  unsigned first_kinds = 0;
  event_hub hub;
  std::atomic<bool> running{false};

  // The event streams' writer threads; each sets its flag when it ends, and
  // the next stream (or stop) joins it.
  struct writer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex writers_lock;
  std::vector<writer> writers;

  front_response answer(const front_request& req) {
    desk_request r;
    r.method = req.method;
    r.path = req.path;
    r.host = req.header("Host");
    r.token = req.header(desk_guard::token_header);
    r.content_type = req.header("Content-Type");
    r.has_origin = req.has_header("Origin");
    r.origin = req.header("Origin");
    if (guard.judge(r) != desk_verdict::answer) return json_answer(403, "{\"error\":\"forbidden\"}");
    const std::string page = page_id(req.header(desk_server::page_header));
    if (req.method == "GET" && req.path == "/api/events") return event_stream(page);
    std::string name;
    if (req.method == "POST") {
      if (!command_name(req.path, &name)) return json_answer(404, "{\"error\":\"no such command\"}");
      int status = 200;
      std::string body;
      try {
        body = handler ? handler(name, req.body, page, &status) : std::string("{\"error\":\"no desk\"}");
      } catch (...) {
        status = 500;
        body = "{\"error\":\"internal\"}";
      }
      return json_answer(status, std::move(body));
    }
    if (desk_api_path(req.path)) return json_answer(404, "{\"error\":\"not found\"}");
    return page_file(req.path);
  }

  front_response page_file(const std::string& path) {
    front_response r;
    const std::string file = served_file(web_dir, path);
    if (!file.empty() && platform::read_regular_file(file, max_page_file_bytes, &r.body) == platform::regular_read::done) {
      r.content_type = mime_of(file);
      r.headers.emplace_back("Cache-Control", "no-cache");
      return r;
    }
    if (path == "/") {
      r.body = missing_page;
      r.content_type = "text/html; charset=utf-8";
      return r;
    }
    r.status = 404;
    r.body.clear();
    return r;
  }

  front_response event_stream(const std::string& page) {
    front_response r;
    r.content_type = "text/event-stream";
    r.headers.emplace_back("Cache-Control", "no-store");
    r.stream = [this, page](std::shared_ptr<front_stream> stream) { start_writer(std::move(stream), page); };
    return r;
  }

  // One page's stream: what its mailbox holds, paced by event_hub, until
  // the page goes (the front closes the stream, which closes the mailbox)
  // or the hub closes.
  void start_writer(std::shared_ptr<front_stream> stream, const std::string& page) {
    auto box = hub.subscribe(page, first_kinds);
    stream->on_close([box] { box->close(); });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> hold(writers_lock);
    reap_writers();
    try {
      writers.push_back({std::thread([this, stream, box, ended] {
                           std::chrono::steady_clock::time_point last{};
                           for (;;) {
                             const std::string text =
                                 event_hub::next_batch(*box, last, std::chrono::milliseconds(15000), build);
                             if (text.empty() || !stream->write(text)) break;
                             last = std::chrono::steady_clock::now();
                           }
                           stream->finish();
                           hub.unsubscribe(box);
                           *ended = true;
                         }),
                         ended});
    } catch (...) {
      hub.unsubscribe(box);
      stream->close();
    }
  }

  // With writers_lock held.
  void reap_writers() {
    for (auto it = writers.begin(); it != writers.end();) {
      if (it->ended->load()) {
        it->thread.join();
        it = writers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

desk_server::desk_server() : state_(std::make_unique<state>()) {}

desk_server::~desk_server() { stop(); }

int desk_server::port() const { return state_->guard.port; }

std::string desk_server::address() const {
  return "http://127.0.0.1:" + std::to_string(state_->guard.port) + "/#token=" + state_->guard.token;
}

event_hub& desk_server::events() { return state_->hub; }

bool desk_server::start(int port, const std::string& web_dir, command_handler handler, event_hub::builder build,
                        unsigned first_kinds) {
  state& s = *state_;
  if (s.running.load()) return true;
  s.guard.token = make_access_token();
  if (s.guard.token.empty()) return false;
  s.web_dir = web_dir;
  s.handler = std::move(handler);
  s.build = std::move(build);
  s.first_kinds = first_kinds;
  // Bounds for one person's page on this machine: a browser opens a few
  // connections; the rest is room for whatever else connects, so that
  // hundreds of idle or slow connections leave the page its own.
  front_limits limits;
  limits.head_deadline_ms = 5000;
  limits.request_deadline_ms = 10000;
  limits.keep_alive_ms = 5000;
  limits.write_deadline_ms = 10000;
  limits.max_request_line_bytes = 4096;
  limits.max_head_bytes = 16 * 1024;
  limits.max_header_count = 64;
  limits.max_body_bytes = max_body_bytes;
  limits.max_connections = 512;
  limits.max_connections_per_address = 512 + max_event_pages;
  limits.max_streams = max_event_pages;
  limits.max_stream_backlog = 4 * 1024 * 1024;
  limits.workers = 4;
  s.front = std::make_unique<http_front>(limits, [&s](const front_request& req) { return s.answer(req); }, nullptr);
  s.front->add_header_to_every_answer("Content-Security-Policy", content_policy);
  s.front->add_header_to_every_answer("Referrer-Policy", "no-referrer");
  s.front->add_header_to_every_answer("X-Content-Type-Options", "nosniff");
  const int bound = s.front->bind("127.0.0.1", port);
  if (bound <= 0 || !s.front->start()) {
    s.front.reset();
    return false;
  }
  s.guard.port = bound;
  s.running = true;
  return true;
}

void desk_server::stop() {
  state& s = *state_;
  if (!s.running.exchange(false)) return;
  s.hub.close();  // the event streams end at once
  s.front->stop();
  std::lock_guard<std::mutex> hold(s.writers_lock);
  for (auto& w : s.writers) w.thread.join();
  s.writers.clear();
}
