// The vendor's SQLite database as the tests set it up and read it back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tools_test {

// Puts users (name, password; names in GBK) into the vendor database file
// `file`, made when missing. False when they cannot be stored.
bool put_users(const std::string& file, const std::vector<std::pair<std::string, std::string>>& users);

// Every report kept in the vendor database file `file`, in arrival order,
// each as the object of a report line: {"time","remote","type","fields"}.
std::vector<nlohmann::json> kept_reports(const std::string& file);

}  // namespace tools_test
