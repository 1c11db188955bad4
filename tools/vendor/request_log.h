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
// Bounds, so that a client cannot fill the disk with what it sends: the
// target and the Range text are each cut to at most max_logged_field_bytes
// characters (ending in "..." when cut), and a log file is rotated before a
// line would take it past its size: "<path>" becomes "<path>.1" (replacing
// an older one) and a fresh "<path>" is begun, so the log holds at most
// twice its size on disk. Standard output is never rotated.
//
// Thread-safe: lines are written whole under the log's lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// The request target with secret query values hidden and unprintable bytes
// escaped (see above).
std::string redacted_target(const std::string& target);

// "YYYY-MM-DDThh:mm:ssZ" of the current time.
std::string utc_time_text();

inline constexpr std::size_t max_logged_field_bytes = 1024;

// `text` (printable already) cut to at most `limit` characters, ending in
// "..." when cut, never inside a %XX escape.
std::string cut_for_log(const std::string& text, std::size_t limit = max_logged_field_bytes);

class request_log {
 public:
  request_log() = default;
  ~request_log();
  request_log(const request_log&) = delete;
  request_log& operator=(const request_log&) = delete;

  // Appends to `path`, or writes to standard output when it is empty,
  // rotating the file at `max_bytes` (0: never). False when the file cannot
  // be opened.
  bool open(const std::string& path, std::uint64_t max_bytes = 0);

  void write(const std::string& remote, const std::string& method, const std::string& target, int status,
             std::size_t body_bytes, const std::string& range);

 private:
  // Moves the full file aside and opens a fresh one; with lock_ held.
  void rotate();

  std::mutex lock_;
  std::FILE* file_ = stdout;
  bool own_ = false;
  std::string path_;
  std::uint64_t max_bytes_ = 0;
  std::uint64_t size_ = 0;  // of the open file
};
