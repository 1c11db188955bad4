// An in-process HTTP server for tests: listens on 127.0.0.1 on a port the
// system picks, serves a directory and in-memory resources with byte ranges,
// records every request, and answers chosen paths with injected faults.
//
//   test_support::http_test_server server(dir.path());   // or no directory
//   ASSERT_TRUE(server.ok());
//   server.put("/data/a.7z", bytes);                      // in-memory resource
//   server.inject("/data/b.7z", test_support::http_fault::reset);
//   ... fetch server.url("data/a.7z") ...
//   EXPECT_EQ(server.request_count(), 0u);                // "no request was made"
//   auto r = server.requests().at(0); r.header("Range");  // what the client sent
//
// Serving. A GET (or HEAD) for a path is answered from the in-memory
// resources first, then from `root_dir` + path (paths with a ".." segment and
// directories are not served). A missing resource is 404. Every answer that
// carries a body is "application/octet-stream" with a Content-Length (unless
// a fault says otherwise). One "Range: bytes=a-b", "bytes=a-" or "bytes=-n"
// is honoured with 206 and a Content-Range; an unsatisfiable range is 416;
// several ranges are ignored (200, whole body). A Range header that httplib
// cannot parse (another unit, first > last) is answered 416 by httplib
// before anything else happens: such a request is not recorded.
//
// Paths. Resources and faults are keyed by the decoded request path without
// its query ("/a b" for a request target "/a%20b?x=1"), which is what a file
// tree would see; the recorded request keeps the raw target as well.
//
// Faults apply on top of the normal answer (including its range): "half the
// body" means half of what the normal answer would carry (rounded down), so
// use bodies of two bytes or more for the body faults.
//
// The trickle and endless faults keep sending until the client leaves, the
// server stops, or (trickle) the body is complete; they hold one server
// thread each meanwhile.
//
// Threads. The server runs its own threads; every member function may be
// called from any thread while it runs. The destructor releases stalled
// requests, stops the server and joins its threads. Under ThreadSanitizer
// this library defines the executable's __tsan_default_suppressions (httplib
// is not instrumented; see http_server.cpp): do not define another one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

enum class http_fault {
  none,                  // normal answer
  not_found,             // 404, empty body
  server_error,          // 500, empty body
  no_content_length,     // the normal answer sent chunked: no Content-Length header
  short_body,            // the normal headers, half the body, then the connection is closed (FIN)
  reset,                 // the normal headers, half the body, then the connection is reset (RST)
  stall_before_headers,  // reads the request and sends nothing until released, then closes
  stall_in_body,         // the normal headers, half the body, then nothing until released, then closes
  ignore_range,          // 200 with the whole body whatever Range asked for
  trickle,               // the normal headers, then the body one byte per trickle interval
  endless_body,          // 200 with Content-Length 4 GiB, then zeros for as long as the client reads
  endless_chunked,       // 200 chunked (no Content-Length), zeros for as long as the client reads
};

// A fixed answer for a path, whatever the request (see http_test_server::script).
struct http_scripted_reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "/b"}
};

// One request as the server received it.
struct http_request_record {
  std::string method;  // "GET", "HEAD", ...
  std::string target;  // the raw request target, exactly as sent (query included, nothing decoded)
  std::string path;    // the decoded path without query
  // Sorted by name without regard to case; values of one name in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;

  // Header lookups; names compare without regard to case.
  bool has_header(const std::string& name) const;
  std::size_t header_count(const std::string& name) const;
  std::string header(const std::string& name) const;  // first value; empty when absent
};

class http_test_server {
 public:
  // Starts listening at once. `root_dir` (empty: none) is the directory
  // served; it must outlive the server.
  explicit http_test_server(std::string root_dir = "");
  ~http_test_server();
  http_test_server(const http_test_server&) = delete;
  http_test_server& operator=(const http_test_server&) = delete;

  // False when the server could not start (then nothing else works).
  bool ok() const;
  int port() const;
  // "http://127.0.0.1:<port>/"
  std::string base_url() const;
  // base_url() + `relative` (given without its leading '/'; sent as is).
  std::string url(const std::string& relative) const;

  // Serves `body` at `path` (e.g. "/data/a.7z"), replacing an earlier one;
  // takes precedence over the directory.
  void put(const std::string& path, std::string body);
  void remove(const std::string& path);

  // Answers requests for `path` with `fault`: the next `times` requests, or
  // every request when `times` is negative; after that, normally.
  // http_fault::none removes a fault.
  void inject(const std::string& path, http_fault fault, int times = -1);
  void clear_faults();

  // Answers every request for `path` with `reply` (status, headers and
  // body exactly as given; Content-Length is the body's), before any
  // resource, directory file or fault is looked at. Used for error pages
  // with status 200, odd statuses and redirects. unscript() ends it.
  void script(const std::string& path, http_scripted_reply reply);
  void unscript(const std::string& path);

  // The pause between two body bytes of http_fault::trickle (200 ms unless
  // set).
  void set_trickle_interval_ms(int ms);

  // Lets every stalled request go on (it then closes its connection);
  // later stalls wait again.
  void release_stalls();
  // How many requests are stalled right now. A client that gave up on a
  // stall by itself leaves its request still counted here until release.
  std::size_t stalled_count() const;

  // The requests received so far, oldest first (any method, any path).
  std::vector<http_request_record> requests() const;
  std::size_t request_count() const;
  std::size_t request_count(const std::string& path) const;  // by decoded path
  void clear_requests();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace test_support
