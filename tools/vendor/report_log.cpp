#include "tools/vendor/report_log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/text_encoding.h"

namespace {

// The "time" and "remote" of one stored line; false when it is not a
// report line this store wrote.
bool line_facts(const std::string& line, std::int64_t* time, std::string* remote) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto t = j.find("time");
  auto r = j.find("remote");
  if (t == j.end() || !t->is_string() || r == j.end() || !r->is_string()) return false;
  if (!utc_time_of(t->get<std::string>(), time)) return false;
  *remote = r->get<std::string>();
  return true;
}

}  // namespace

std::string utc_text_of(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

bool utc_time_of(const std::string& text, std::int64_t* time) {
  std::tm tm{};
  char end = 0;
  if (text.size() != 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon,
                                       &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &end) != 7 ||
      end != 'Z')
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  *time = static_cast<std::int64_t>(timegm(&tm));
  return true;
}

namespace {

nlohmann::ordered_json fields_object(const std::multimap<std::string, std::string>& fields) {
  nlohmann::ordered_json fields_json = nlohmann::ordered_json::object();
  for (const auto& [name, value] : fields) {
    const std::string key = platform::gbk_to_utf8(name);
    if (!fields_json.contains(key)) fields_json[key] = platform::gbk_to_utf8(value);
  }
  return fields_json;
}

}  // namespace

std::string report_type_utf8(const std::multimap<std::string, std::string>& fields) {
  auto type = fields.find("type");
  return type == fields.end() ? std::string() : platform::gbk_to_utf8(type->second);
}

std::string report_fields_json(const std::multimap<std::string, std::string>& fields) {
  return fields_object(fields).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string report_json(const std::string& time_text, const std::string& remote,
                        const std::multimap<std::string, std::string>& fields) {
  nlohmann::ordered_json line;
  line["time"] = time_text;
  line["remote"] = remote;
  line["type"] = report_type_utf8(fields);
  line["fields"] = fields_object(fields);
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool read_report_line(const std::string& line, report_row* row) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto t = j.find("time");
  auto r = j.find("remote");
  auto type = j.find("type");
  auto fields = j.find("fields");
  if (t == j.end() || !t->is_string() || r == j.end() || !r->is_string() || fields == j.end() ||
      !fields->is_object() || (type != j.end() && !type->is_string()))
    return false;
  report_row out;
  if (!utc_time_of(t->get<std::string>(), &out.time)) return false;
  out.remote = r->get<std::string>();
  out.type = type == j.end() ? std::string() : type->get<std::string>();
  out.fields_json = fields->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  *row = std::move(out);
  return true;
}

std::multimap<std::string, std::string> report_fields(const std::multimap<std::string, std::string>& params) {
  static const char* const names[] = {"type", "mac", "username", "runmode", "time"};
  std::multimap<std::string, std::string> kept;
  for (const auto& [name, value] : params)
    for (const char* n : names)
      if (name == n) kept.emplace(name, value);
  return kept;
}

bool report_log::add(const stored_report& report) {
  const std::string line = report_json(utc_text_of(report.time), report.remote, report_fields(report.fields)) + "\n";
  std::FILE* f = std::fopen(path_.c_str(), "ae");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  return std::fclose(f) == 0 && ok;
}

bool report_log::count_since(std::int64_t since, std::map<std::string, std::size_t>* counts) {
  counts->clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    std::FILE* probe = std::fopen(path_.c_str(), "rbe");
    if (probe) std::fclose(probe);
    return probe == nullptr;  // no file yet: no reports; one that cannot be read: a failure
  }
  std::string line;
  while (std::getline(in, line)) {
    std::int64_t time = 0;
    std::string remote;
    if (line_facts(line, &time, &remote) && time >= since) ++(*counts)[remote];
  }
  return !in.bad();
}

bool report_log::remove_before(std::int64_t before) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return true;  // nothing kept yet
  const std::string temporary = path_ + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wbe");
  if (out == nullptr) return false;
  bool ok = true;
  bool removed = false;
  std::string line;
  while (ok && std::getline(in, line)) {
    std::int64_t time = 0;
    std::string remote;
    if (line_facts(line, &time, &remote) && time < before) {
      removed = true;
      continue;
    }
    line += '\n';
    ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  }
  ok = ok && !in.bad() && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
  ok = std::fclose(out) == 0 && ok;
  if (ok && removed) ok = std::rename(temporary.c_str(), path_.c_str()) == 0;
  if (!ok || !removed) std::remove(temporary.c_str());
  return ok;
}
