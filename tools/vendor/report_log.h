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

// A report as a database row keeps it: "type" and "fields" as in a line
// (UTF-8), the fields as their JSON object's text.
struct report_row {
  std::int64_t time = 0;
  std::string remote;
  std::string type;
  std::string fields_json;
};

// The "type" of a report's fields in UTF-8 ("" when none), and the JSON
// text of the fields object as a line holds it.
std::string report_type_utf8(const std::multimap<std::string, std::string>& fields);
std::string report_fields_json(const std::multimap<std::string, std::string>& fields);

// The row of one line of a report file; false when the line is not a
// report line (no readable "time", "remote" or "fields" object).
bool read_report_line(const std::string& line, report_row* row);

// "YYYY-MM-DDThh:mm:ssZ" of `time` (seconds since 1970, UTC), and back;
// false when `text` is not of that form.
std::string utc_text_of(std::int64_t time);
bool utc_time_of(const std::string& text, std::int64_t* time);
