#include "database/calendar/server_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "database/calendar/calendar_state.h"
#include "database/market_data/data_file_path.h"
#include "database/market_data/market_data_access.h"
#include "database/module_state.h"
#include "database/module_state.h"
#include "herald/herald_interface.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "support/config_file.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "support/http_fetcher.h"
#include "support/packed_file.h"
#include "support/vendor_address.h"

namespace {

// Ends the process at once after the message; the private temporary folder
// goes first, since no exit handler removes it on this way out.
[[noreturn]] void fail_start(const char* caption, const std::string& text) {
  platform::show_message(caption, text.c_str(), platform::MB_OK);
  platform::discard_temp_dir();
  platform::terminate_process(0);
}

}  // namespace

const char* current_data_host() {
  std::vector<std::string> order = wt_hosts(), dx = dx_hosts();
  if (login_server_preference() == 1) order.swap(dx);
  order.insert(order.end(), dx.begin(), dx.end());
  if (order.empty()) return nullptr;
  // The first server in download order whose latest request did not fail:
  // so the other modules, which learn of the data servers only through this
  // answer, follow the downloads when a server is down.
  const std::string* chosen = &order.front();
  for (const std::string& base : order) {
    if (data_server_failed_last(base)) continue;
    chosen = &base;
    break;
  }
  std::snprintf(the_module().servers.current_host, sizeof the_module().servers.current_host, "%s", chosen->c_str());
  return the_module().servers.current_host;
}

const char* data_host_at(int index) {
  const std::vector<std::string>& order = login_server_preference() == 1 ? the_module().servers.dx_first : the_module().servers.wt_first;
  if (index < 0 || static_cast<std::size_t>(index) >= order.size()) return nullptr;
  return order[static_cast<std::size_t>(index)].c_str();
}

void load_server_list() {
  // 1-2: the server list into a fresh temporary file.
  const std::string list_path = platform::make_temp_file("tmp");
  const std::string list_url = vendor_address(vendor_web_server(), "webcfg.txt");
  if (list_path.empty() || list_url.empty() || !http_get_to_file(list_url, list_path, http_settings_limit)) {
    if (!list_path.empty()) platform::delete_file(list_path);
    fail_start(database_caption, "不能获取数据服务器列表信息 请联系管理员或者稍后再试");
  }

  // 3-5: the two groups.
  std::vector<std::string> wt = read_server_group(list_path, "wt_host"), dx = read_server_group(list_path, "dx_host");
  the_module().servers.wt_first = wt;
  the_module().servers.wt_first.insert(the_module().servers.wt_first.end(), dx.begin(), dx.end());
  the_module().servers.dx_first = dx;
  the_module().servers.dx_first.insert(the_module().servers.dx_first.end(), wt.begin(), wt.end());
  set_data_server_groups(std::move(wt), std::move(dx));

  // 6: the herald reads its version section from the same file (it may end
  // the process); the copy is not needed afterwards.
  calendar_state& c = the_module().calendar;
  if (c.host)
    if (auto* herald = static_cast<herald_interface*>(c.host->get_module(MODULE_HERALD)))
      herald->run_version_check(list_path.c_str());
  platform::delete_file(list_path);

  // A list without any usable data server is a fault of the list, not of a
  // download: said as such.
  if (wt_hosts().empty() && dx_hosts().empty())
    fail_start(database_caption, "数据服务器列表中没有可用的数据服务器 请联系管理员或者稍后再试");

  // 7: the trading calendar file, brought up to date from the data servers.
  std::string local, relative;
  data_file_path(date_stamp{}, nullptr, data_kind::tl, market_lookup(), &local, &relative);
  // A newer calendar announced but served badly leaves the sound local
  // copy in use: the program starts with it and says so.
  data_fetch_outcome outcome = data_fetch_outcome::failed;
  if (!fetch_data_file(local, relative, &outcome)) {
    char text[1200];
    std::snprintf(text, sizeof text, "下载 %s 失败,请稍后再试.", relative.c_str());
    fail_start("提示", text);
  }
  if (outcome == data_fetch_outcome::kept_local_copy) {
    char text[1200];
    std::snprintf(text, sizeof text, "更新 %s 失败,使用本地的副本.", relative.c_str());
    platform::show_message("提示", text, platform::MB_OK);
  }

  // 8: unpacked into "tl.db" in the private temporary directory. A failed
  // unpack must not leave an older tl.db to be read.
  const std::string plain = platform::temp_dir() + "tl.db";
  platform::delete_file(plain);
  if (!unpack_file(local, plain)) {
    c.days.clear();
    platform::show_message(database_caption, "read dapan error", platform::MB_OK);
    return;
  }
  load_unpacked_calendar(plain);
}
