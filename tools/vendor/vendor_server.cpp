#include "tools/vendor/vendor_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>

#include "support/http_front.h"
#include "tools/vendor/byte_range.h"
#include "tools/vendor/data_tree.h"
#include "tools/vendor/file_answer.h"
#include "tools/vendor/report_intake.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/request_log.h"
#include "tools/vendor/session_table.h"
#include "tools/vendor/sign_in_throttle.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/webcfg_text.h"

namespace {

std::string param(const front_request& req, const char* name) {
  auto it = req.params.find(name);
  return it == req.params.end() ? std::string() : it->second;
}

void set_content(front_response& res, std::string body, const char* type) {
  res.body = std::move(body);
  res.content_type = type;
}

}  // namespace

struct vendor_server::state {
  vendor_settings settings;
  data_tree tree;
  session_table sessions;
  request_log requests;
  report_log report_file;
  report_intake reports;
  sign_in_throttle throttle;
  std::unique_ptr<http_front> front;
  int port = -1;
  std::string self_url;

  explicit state(vendor_settings s)
      : settings(std::move(s)),
        tree(settings.root),
        report_file(settings.report_log_path),
        reports(report_file, settings.reports) {}

  void sign_in(const front_request& req, front_response& res) {
    const std::string user = param(req, "user");
    const std::string pass = param(req, "pass");
    users_file users;
    std::string error;
    std::string session;
    if (!users.load(settings.users_path, &error)) {
      std::fprintf(stderr, "tarsel_vendor: %s\n", error.c_str());
    } else if (users.verify(user, pass)) {
      session = sessions.open_session(user);
    }
    // Failures slow the next answers for this name and address down; the
    // front holds the answer back without a thread.
    res.delay_ms = throttle.record(user, req.remote_addr, !session.empty());
    if (session.empty())
      set_content(res, "[INFO]\r\nloginstate=0\r\n", "text/plain");
    else
      set_content(res, "[INFO]\r\nloginstate=1\r\nsession=" + session + "\r\n", "text/plain");
  }

  void check_session(const front_request& req, front_response& res) {
    const bool valid = sessions.is_current(param(req, "user"), param(req, "session"));
    set_content(res, valid ? "true" : "false", "text/plain");
  }

  // A report over its sender's bound is answered like a kept one.
  void take_report(const front_request& req, front_response& res) {
    if (reports.take(req.remote_addr, req.params, static_cast<std::int64_t>(std::time(nullptr))) !=
        report_outcome::failed) {
      set_content(res, "ok", "text/plain");
    } else {
      std::fprintf(stderr, "tarsel_vendor: cannot write report log %s\n", report_file.path().c_str());
      res.status = 500;
    }
  }

  void serve_file(const front_request& req, front_response& res) {
    const std::string file = tree.resolve(req.path);
    int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (fd >= 0) ::close(fd);
      res.status = 404;
      return;
    }
    const std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    const byte_range range = parse_byte_range(req.header("Range"), length);
    std::uint64_t first = 0;
    std::uint64_t count = length;
    if (range.kind == byte_range::unsatisfiable) {
      ::close(fd);
      res.status = 416;
      res.headers.emplace_back("Content-Range", content_range_text(range, length));
      return;
    }
    if (range.kind == byte_range::partial) {
      first = range.first;
      count = range.last - range.first + 1;
      res.status = 206;
      res.headers.emplace_back("Content-Range", content_range_text(range, length));
    } else {
      res.status = 200;
    }
    if (!answer_with_file(fd, first, count, &res)) {
      res.status = 500;
      res.headers.clear();
      return;
    }
    res.content_type = "application/octet-stream";
  }

  void route(const front_request& req, front_response& res) {
    if (req.path == "/webcfg.txt") {
      set_content(res, make_webcfg_text(settings, self_url), "text/plain");
    } else if (req.path == "/mytarsel/soft_login_new2.php") {
      sign_in(req, res);
    } else if (req.path == "/mytarsel/check_session.php") {
      check_session(req, res);
    } else if (req.path == "/mytarsel/info_post.php") {
      take_report(req, res);
    } else {
      serve_file(req, res);
    }
  }
};

vendor_server::vendor_server(vendor_settings settings) : state_(std::make_unique<state>(std::move(settings))) {}

vendor_server::~vendor_server() { stop(); }

bool vendor_server::start(std::string* error) {
  signal(SIGPIPE, SIG_IGN);  // a client that left must not end the server
  state* s = state_.get();
  if (s->port > 0) return true;
  // The users file is never to be reachable by a request.
  if (s->tree.contains(s->settings.users_path)) {
    *error = "the users file " + s->settings.users_path + " lies inside the served root " + s->settings.root;
    return false;
  }
  if (!s->requests.open(s->settings.request_log_path, s->settings.request_log_max_bytes)) {
    *error = "cannot open request log " + s->settings.request_log_path;
    return false;
  }
  // Reports past their retention go now; a report file that cannot be read
  // does not keep the server from serving (its reports are counted from
  // none, and writing them reports its own failure).
  if (!s->reports.open(static_cast<std::int64_t>(std::time(nullptr))))
    std::fprintf(stderr, "tarsel_vendor: cannot read or prune report log %s\n", s->report_file.path().c_str());
  s->front = std::make_unique<http_front>(
      s->settings.limits,
      [s](const front_request& req) {
        front_response res;
        s->route(req, res);
        return res;
      },
      [s](const front_request& req, const front_response& res, std::size_t body_bytes) {
        s->requests.write(req.remote_addr, req.method, req.target, res.status, body_bytes, req.header("Range"));
      });
  const int port = s->front->bind(s->settings.listen, s->settings.port);
  if (port <= 0 || !s->front->start()) {
    s->front.reset();
    *error = "cannot listen on " + s->settings.listen + ":" + std::to_string(s->settings.port);
    return false;
  }
  s->port = port;
  s->self_url = self_base_url(s->settings, port);
  return true;
}

int vendor_server::port() const { return state_->port; }

std::string vendor_server::base_url() const { return state_->self_url; }

void vendor_server::stop() {
  state* s = state_.get();
  if (s->front) s->front->stop();
}
