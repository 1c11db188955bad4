// The usage reports the clients send to "mytarsel/info_post.php", one JSON
// object per line:
//
//   {"time":"2026-03-02T08:15:04Z","remote":"127.0.0.1","type":"login",
//    "fields":{"type":"login","username":"a"}}
//
// "fields" holds the report's own parameters as the server decoded them
// (type, mac, username, runmode, time: see report_fields); anything else a
// client sends, a "pass" above all, is never stored. The
// clients' texts are GBK and appear converted to UTF-8. "type" repeats the
// report's type ("" when the client sent none).
//
// Thread-safe: each line is appended whole under the log's lock.
#pragma once

#include <map>
#include <mutex>
#include <string>

class report_log {
 public:
  explicit report_log(std::string path) : path_(std::move(path)) {}

  // Appends one line. False when the file cannot be written.
  bool append(const std::string& remote, const std::multimap<std::string, std::string>& fields);

  const std::string& path() const { return path_; }

 private:
  std::mutex lock_;
  std::string path_;
};

// The parameters a usage report has, of those a client sent: "type",
// "mac", "username", "runmode" and "time".
std::multimap<std::string, std::string> report_fields(const std::multimap<std::string, std::string>& params);

// The line's JSON text (without the line end).
std::string report_json(const std::string& time_text, const std::string& remote,
                        const std::multimap<std::string, std::string>& fields);
