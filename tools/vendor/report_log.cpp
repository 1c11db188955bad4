#include "tools/vendor/report_log.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/text_encoding.h"
#include "tools/vendor/request_log.h"

std::string report_json(const std::string& time_text, const std::string& remote,
                        const std::multimap<std::string, std::string>& fields) {
  nlohmann::ordered_json fields_json = nlohmann::ordered_json::object();
  for (const auto& [name, value] : fields) {
    const std::string key = platform::gbk_to_utf8(name);
    if (!fields_json.contains(key)) fields_json[key] = platform::gbk_to_utf8(value);
  }
  nlohmann::ordered_json line;
  line["time"] = time_text;
  line["remote"] = remote;
  auto type = fields.find("type");
  line["type"] = type == fields.end() ? std::string() : platform::gbk_to_utf8(type->second);
  line["fields"] = std::move(fields_json);
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::multimap<std::string, std::string> report_fields(const std::multimap<std::string, std::string>& params) {
  static const char* const names[] = {"type", "mac", "username", "runmode", "time"};
  std::multimap<std::string, std::string> kept;
  for (const auto& [name, value] : params)
    for (const char* n : names)
      if (name == n) kept.emplace(name, value);
  return kept;
}

bool report_log::append(const std::string& remote, const std::multimap<std::string, std::string>& fields) {
  const std::string line = report_json(utc_time_text(), remote, report_fields(fields)) + "\n";
  std::lock_guard<std::mutex> guard(lock_);
  std::FILE* f = std::fopen(path_.c_str(), "ae");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  return std::fclose(f) == 0 && ok;
}
