#include "tools/vendor/vendor_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>

#include "support/http_front.h"
#include "tools/vendor/byte_range.h"
#include "tools/vendor/data_tree.h"
#include "tools/vendor/file_answer.h"
#include "tools/vendor/report_intake.h"
#include "tools/vendor/request_log.h"
#include "tools/vendor/session_store.h"
#include "tools/vendor/sign_in_throttle.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_database.h"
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

// The answer while the database cannot be reached. Its text never holds
// "false": a client reading that in a session check ends its session.
void set_unavailable(front_response& res) {
  res.status = 503;
  res.headers.emplace_back("Retry-After", "5");
  set_content(res, "database unavailable, try again later", "text/plain");
}

}  // namespace

struct vendor_server::state {
  vendor_settings settings;
  data_tree tree;
  std::unique_ptr<vendor_database> db;  // set by start(), before any request
  request_log requests;
  std::unique_ptr<report_intake> reports;  // on db->reports()
  sign_in_throttle throttle;
  std::atomic<bool> db_failing{false};  // to say once that the database failed, and once that it is back
  std::unique_ptr<http_front> front;
  int port = -1;
  std::string self_url;

  explicit state(vendor_settings s) : settings(std::move(s)), tree(settings.root) {}

  // Notes whether the database answered; a change is said once on
  // standard error, not once per request.
  void database_answered(bool answered) {
    if (db_failing.exchange(!answered) == answered)
      std::fprintf(stderr, answered ? "tarsel_vendor: the database (%s) answers again\n"
                                    : "tarsel_vendor: the database (%s) does not answer; answering 503\n",
                   db->description().c_str());
  }

  void sign_in(const front_request& req, front_response& res) {
    const std::string user = param(req, "user");
    const std::string pass = param(req, "pass");
    user_entry entry;
    const store_answer listed = db->users().find(user, &entry);
    if (listed == store_answer::failed) {
      database_answered(false);
      set_unavailable(res);
      return;
    }
    // An unknown name costs the same work as a wrong password.
    const bool proven = verify_user_entry(listed == store_answer::yes ? &entry : nullptr, pass);
    std::string session;
    if (proven) {
      session = new_session_text();
      if (session.empty()) {  // no random bytes: the sign-in cannot be made now
        set_unavailable(res);
        return;
      }
      if (!db->sessions().open_session(user, session)) {
        database_answered(false);
        set_unavailable(res);
        return;
      }
    }
    database_answered(true);
    // Failures slow the next answers for this name and address down; the
    // front holds the answer back without a thread.
    res.delay_ms = throttle.record(user, req.remote_addr, proven);
    if (!proven)
      set_content(res, "[INFO]\r\nloginstate=0\r\n", "text/plain");
    else
      set_content(res, "[INFO]\r\nloginstate=1\r\nsession=" + session + "\r\n", "text/plain");
  }

  void check_session(const front_request& req, front_response& res) {
    const store_answer current = db->sessions().is_current(param(req, "user"), param(req, "session"));
    database_answered(current != store_answer::failed);
    if (current == store_answer::failed)
      set_unavailable(res);
    else
      set_content(res, current == store_answer::yes ? "true" : "false", "text/plain");
  }

  // A report over its sender's bound is answered like a kept one.
  void take_report(const front_request& req, front_response& res) {
    const report_outcome outcome =
        reports->take(req.remote_addr, req.params, static_cast<std::int64_t>(std::time(nullptr)));
    database_answered(outcome != report_outcome::failed);
    if (outcome != report_outcome::failed)
      set_content(res, "ok", "text/plain");
    else
      set_unavailable(res);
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
  // The database file (and its -wal and -shm beside it) is never to be
  // reachable by a request.
  if (s->settings.database.url.empty() && s->tree.contains(s->settings.database.file)) {
    *error = "the database file " + s->settings.database.file + " lies inside the served root " + s->settings.root;
    return false;
  }
  if (!s->requests.open(s->settings.request_log_path, s->settings.request_log_max_bytes)) {
    *error = "cannot open request log " + s->settings.request_log_path;
    return false;
  }
  // As many connections as the front has workers: no request waits for one.
  s->db = vendor_database::open(s->settings.database, static_cast<std::size_t>(s->settings.limits.workers), error);
  if (!s->db) return false;
  s->reports = std::make_unique<report_intake>(s->db->reports(), s->settings.reports);
  // Reports past their retention go now; a failure here does not keep the
  // server from serving (the next day prunes again).
  if (!s->reports->open(static_cast<std::int64_t>(std::time(nullptr))))
    std::fprintf(stderr, "tarsel_vendor: cannot prune the reports in the database (%s)\n",
                 s->db->description().c_str());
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
