#include "tools/tests/vendor_test_db.h"

#include <cstdlib>

#include "tools/vendor/report_log.h"
#include "tools/vendor/sqlite_connection.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_database.h"

namespace tools_test {

bool put_users(const std::string& file, const std::vector<std::pair<std::string, std::string>>& users) {
  database_settings settings;
  settings.file = file;
  std::string error;
  auto db = vendor_database::open(settings, 1, &error);
  if (!db) return false;
  std::vector<user_entry> entries;
  for (const auto& [name, password] : users) {
    user_entry e;
    if (!make_user_entry(name, md5_hex_of(password), &e)) return false;
    entries.push_back(std::move(e));
  }
  return db->users().put(entries, &error);
}

std::vector<nlohmann::json> kept_reports(const std::string& file) {
  std::string error;
  auto c = sqlite_connection::open(file, 2000, false, &error);
  std::vector<sql_row> rows;
  if (!c || !c->run("SELECT time, remote, type, fields FROM reports ORDER BY id", {}, &rows)) return {};
  std::vector<nlohmann::json> reports;
  for (const sql_row& r : rows)
    reports.push_back({{"time", utc_text_of(std::strtoll(r[0].c_str(), nullptr, 10))},
                       {"remote", r[1]},
                       {"type", r[2]},
                       {"fields", nlohmann::json::parse(r[3])}});
  return reports;
}

}  // namespace tools_test
