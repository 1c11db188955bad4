// The reader of the server list's groups, apart from the start-up sequence
// so that it can be tried on its own (see server_list.h).
#include "database/calendar/server_list.h"

#include <string>
#include <vector>

#include "support/config_file.h"

std::vector<std::string> read_server_group(const std::string& path, const std::string& group) {
  config_file list = config_file::open_config("");
  list.set_path(path);
  std::vector<std::string> hosts;
  const std::string num = list.read_value(group, "num");
  if (num.size() != 1 || num[0] < '0' || num[0] > '9') return hosts;
  const int n = num[0] - '0';
  for (int i = 1; i <= n; ++i) {
    std::string host = list.read_value(group, group + "_" + std::to_string(i));
    if (host.size() >= 11) hosts.push_back(host);
  }
  return hosts;
}
