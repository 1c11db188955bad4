// The usage reports the clients send to "mytarsel/info_post.php", kept in a
// file with one JSON object per line (a report_store):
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
// Removing old reports writes the lines kept to "<path>.tmp", flushes it
// and renames it over the file, so a crash leaves the old file or the new
// one. Lines whose time cannot be read are kept as they are.
//
// Not thread-safe (report_store.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/vendor/report_store.h"

class report_log : public report_store {
 public:
  explicit report_log(std::string path) : path_(std::move(path)) {}

  bool add(const stored_report& report) override;
  bool count_since(std::int64_t since, std::map<std::string, std::size_t>* counts) override;
  bool remove_before(std::int64_t before) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The parameters a usage report has, of those a client sent: "type",
// "mac", "username", "runmode" and "time".
std::multimap<std::string, std::string> report_fields(const std::multimap<std::string, std::string>& params);

// The line's JSON text (without the line end).
std::string report_json(const std::string& time_text, const std::string& remote,
                        const std::multimap<std::string, std::string>& fields);

// "YYYY-MM-DDThh:mm:ssZ" of `time` (seconds since 1970, UTC), and back;
// false when `text` is not of that form.
std::string utc_text_of(std::int64_t time);
bool utc_time_of(const std::string& text, std::int64_t* time);
