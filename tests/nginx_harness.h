// Debian's nginx serving a directory on 127.0.0.1, for tests that want a
// real, independent HTTP server for a plain file tree (byte ranges, 404,
// empty files, as nginx does them).
//
//   test_support::nginx_harness nginx(dir.path());
//   ASSERT_TRUE(nginx.ok()) << nginx.error_text();
//   ... fetch nginx.url("data/a.7z") ...
//   auto logged = nginx.wait_for_requests(1);   // what nginx logged
//
// The constructor writes a configuration into a private temporary directory
// (listen 127.0.0.1:<free port>, root = the given directory, pid file, logs
// and temporary paths inside the private directory), starts nginx as a
// child process in the foreground in one process (no master, no daemon, so
// it needs no rights of its own and runs alike as root and as a normal
// user; the served directory only has to be readable by the test's user),
// and waits until it answers HTTP. The destructor stops it (SIGTERM, then
// SIGKILL after a few seconds), reaps it and removes the private directory.
//
// Not thread-safe: use one harness from one thread. The directory path
// must not contain '"'.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/http_server.h"

namespace test_support {

class nginx_harness {
 public:
  explicit nginx_harness(std::string root_dir);
  ~nginx_harness();
  nginx_harness(const nginx_harness&) = delete;
  nginx_harness& operator=(const nginx_harness&) = delete;

  // True when nginx runs and answered.
  bool ok() const { return pid_ > 0; }
  // Why it did not start: a reason and nginx's error log.
  const std::string& error_text() const { return error_; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string base_url() const;
  // base_url() + `relative` (given without its leading '/').
  std::string url(const std::string& relative) const;

  // The requests nginx has logged, oldest first. nginx logs a request just
  // after it sent the answer, so a client may see the answer a moment
  // before the log does: wait_for_requests waits (at most a few seconds)
  // until at least `n` are logged. Each record holds method, target (raw),
  // path (decoded) and, as far as the client sent them, the headers Range,
  // Cache-Control and Pragma (first value of each).
  std::vector<http_request_record> requests() const;
  std::vector<http_request_record> wait_for_requests(std::size_t n) const;

 private:
  bool start_once();
  void stop();

  std::string root_;
  std::string private_dir_;  // ends with '/'
  std::string error_;
  int port_ = -1;
  int pid_ = -1;
};

}  // namespace test_support
