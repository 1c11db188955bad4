// One line per request the vendor server answers:
//
//   2026-03-02T08:15:04Z 127.0.0.1 GET /data/tl.db 206 19 range=bytes=0-18
//
// time (UTC), peer address, method, request target, status, body bytes
// sent, and the Range header when the client sent one. Secrets never reach
// the log: the values of the query parameters "pass", "password" and
// "session" are replaced by "***". Every byte outside printable ASCII is
// written as %XX, so a line stays one line whatever a client sends.
//
// Thread-safe: lines are written whole under the log's lock.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// The request target with secret query values hidden and unprintable bytes
// escaped (see above).
std::string redacted_target(const std::string& target);

// "YYYY-MM-DDThh:mm:ssZ" of the current time.
std::string utc_time_text();

class request_log {
 public:
  request_log() = default;
  ~request_log();
  request_log(const request_log&) = delete;
  request_log& operator=(const request_log&) = delete;

  // Appends to `path`, or writes to standard output when it is empty.
  // False when the file cannot be opened.
  bool open(const std::string& path);

  void write(const std::string& remote, const std::string& method, const std::string& target, int status,
             std::size_t body_bytes, const std::string& range);

 private:
  std::mutex lock_;
  std::FILE* file_ = stdout;
  bool own_ = false;
};
