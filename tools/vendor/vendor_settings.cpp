#include "tools/vendor/vendor_settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "platform/ini_reader.h"

namespace {

constexpr unsigned value_size = 2048;
const char* const missing = "\x01";  // a default no file can hold

struct ini {
  std::string path;

  // The value, or nothing when the key is missing.
  bool read(const char* section, const char* key, std::string* value) const {
    char buffer[value_size];
    platform::read_ini_string(section, key, missing, buffer, value_size, path.c_str());
    if (std::string(buffer) == missing) return false;
    *value = buffer;
    return true;
  }
};

bool parse_u64(const std::string& text, std::uint64_t low, std::uint64_t high, std::uint64_t* value) {
  std::uint64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high) return false;
  *value = v;
  return true;
}

bool parse_int(const std::string& text, int low, int high, int* value) {
  int v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high) return false;
  *value = v;
  return true;
}

std::string relative_to(const std::string& base_dir, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return (std::filesystem::path(base_dir) / path).lexically_normal().string();
}

bool read_group(const ini& file, const char* section, std::vector<std::string>* group, std::string* error) {
  std::string num;
  if (!file.read(section, "num", &num)) return true;  // keep the default
  int n = 0;
  if (!parse_int(num, 0, max_group_size, &n)) {
    *error = std::string("[") + section + "] num must be a number from 0 to " + std::to_string(max_group_size);
    return false;
  }
  group->clear();
  for (int i = 1; i <= n; ++i) {
    std::string key = std::string(section) + "_" + std::to_string(i);
    std::string value;
    if (file.read(section, key.c_str(), &value) && !value.empty()) group->push_back(value);
  }
  return true;
}

}  // namespace

bool load_vendor_settings(const std::string& path, vendor_settings* out, std::string* error) {
  {
    std::ifstream probe(path);
    if (!probe) {
      *error = "cannot read settings file " + path;
      return false;
    }
  }
  const std::string base_dir = std::filesystem::path(path).parent_path().string();
  ini file{path};
  vendor_settings s = *out;
  std::string value;

  if (file.read("server", "listen", &value) && !value.empty()) s.listen = value;
  if (file.read("server", "port", &value) && !parse_int(value, 0, 65535, &s.port)) {
    *error = "[server] port must be a number from 0 to 65535";
    return false;
  }
  if (file.read("server", "root", &value)) s.root = value.empty() ? "." : value;
  if (file.read("server", "users", &value) && !value.empty()) s.users_path = value;
  if (file.read("server", "report_log", &value) && !value.empty()) s.report_log_path = value;
  if (file.read("server", "request_log", &value)) s.request_log_path = value;
  if (file.read("server", "self_url", &value)) s.self_url = value;
  if (file.read("server", "request_log_max_bytes", &value) &&
      !parse_u64(value, 4096, std::uint64_t(1) << 50, &s.request_log_max_bytes)) {
    *error = "[server] request_log_max_bytes must be a number of at least 4096";
    return false;
  }
  std::uint64_t per_day = 0;
  if (file.read("server", "reports_per_address_per_day", &value)) {
    if (!parse_u64(value, 1, 1000000, &per_day)) {
      *error = "[server] reports_per_address_per_day must be a number from 1 to 1000000";
      return false;
    }
    s.reports.per_address_per_day = static_cast<std::size_t>(per_day);
  }
  if (file.read("server", "report_retention_days", &value) &&
      !parse_int(value, 1, 36500, &s.reports.retention_days)) {
    *error = "[server] report_retention_days must be a number from 1 to 36500";
    return false;
  }
  if (file.read("database", "url", &value)) {
    if (!value.empty() && !is_postgres_url(value)) {
      *error = "[database] url must be a postgresql:// address (or empty for the SQLite file)";
      return false;
    }
    s.database.url = value;
  }
  if (file.read("database", "file", &value) && !value.empty()) s.database.file = value;
  s.database.file = relative_to(base_dir, s.database.file);
  s.root = relative_to(base_dir, s.root);
  s.users_path = relative_to(base_dir, s.users_path);
  s.report_log_path = relative_to(base_dir, s.report_log_path);
  s.request_log_path = relative_to(base_dir, s.request_log_path);

  if (!read_group(file, "wt_host", &s.wt_hosts, error)) return false;
  if (!read_group(file, "dx_host", &s.dx_hosts, error)) return false;

  if (file.read("version", "year", &value) && !parse_int(value, 0, 9999, &s.version.year)) {
    *error = "[version] year must be a number from 0 to 9999";
    return false;
  }
  if (file.read("version", "sp", &value) && !parse_int(value, 0, 99, &s.version.sp)) {
    *error = "[version] sp must be a number from 0 to 99";
    return false;
  }
  if (file.read("version", "path", &value)) s.version.path = value;
  if (file.read("version", "num", &value)) {
    int n = 0;
    if (!parse_int(value, 0, 999, &n)) {
      *error = "[version] num must be a number from 0 to 999";
      return false;
    }
    s.version.descriptions.clear();
    for (int i = 1; i <= n; ++i) {
      std::string key = "des_" + std::to_string(i);
      std::string line;
      file.read("version", key.c_str(), &line);
      s.version.descriptions.push_back(line);
    }
  }
  *out = std::move(s);
  return true;
}

std::string self_base_url(const vendor_settings& settings, int bound_port) {
  if (!settings.self_url.empty()) {
    std::string url = settings.self_url;
    if (url.back() != '/') url += '/';
    return url;
  }
  std::string host = settings.listen;
  if (host.empty() || host == "0.0.0.0" || host == "::" || host == "*") host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(bound_port) + "/";
}
